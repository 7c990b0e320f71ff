#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// A window-modal question with a destructive button and "Cancel", opened without a nested
// event loop: `confirmed` runs only when the user presses the destructive button. The
// question deletes itself when it closes; while open it is a child of `parent`.
namespace Confirmation {
struct Question {
    QString title;
    QString message;
    QString destructive; // the button's title, e.g. "Clear"
};
QMessageBox *ask(QWidget *parent, const Question &question, std::function<void()> confirmed);
} // namespace Confirmation
