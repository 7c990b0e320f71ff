#include "app/BrowserConfirmation.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace BrowserConfirmation {

QWidget *hostWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isWindow() && window->isVisible() && !qobject_cast<QMessageBox *>(window))
            return window;
    }
    return nullptr;
}

QMessageBox *ask(const QString &message, const QString &informative, std::function<void(bool open)> answer)
{
    QWidget *host = hostWindow();
    auto *box = new QMessageBox(host);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(informative);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *ignore = box->addButton(QStringLiteral("Ignore"), QMessageBox::RejectRole);
    QPushButton *open = box->addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    box->setDefaultButton(ignore);
    box->setEscapeButton(ignore);
    // Answered once, however the question closes (a button, Escape, the window going).
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, open, pending] {
        if (const auto reply = std::exchange(*pending, {}))
            reply(box->clickedButton() == open);
    });
    QObject::connect(box, &QObject::destroyed, [pending] {
        if (const auto reply = std::exchange(*pending, {}))
            reply(false);
    });
    if (host) {
        host->raise();
        host->activateWindow();
        box->open(); // modal to its window only
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show(); // never exec(): the main thread goes on serving the bar
    }
    return box;
}

} // namespace BrowserConfirmation
