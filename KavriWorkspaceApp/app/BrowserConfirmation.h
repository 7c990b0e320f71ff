#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The question before a web page the bar asked for is opened: a warning with "Ignore" (the
// default) and "Open", sheet-like on the active window (else the first visible one), or
// application-wide when no window is visible. It never blocks: `answer` is called once, with
// true only for "Open", when the question closes in any way. Every text is shown as plain
// text, since the address and the bar's name come from outside.
namespace BrowserConfirmation {

// Opens the question and returns it (it deletes itself once answered).
QMessageBox *ask(const QString &message, const QString &informative, std::function<void(bool open)> answer);
// The window the question belongs to: the active window, else the first visible one.
QWidget *hostWindow();

} // namespace BrowserConfirmation
