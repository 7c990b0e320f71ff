/*
 * Maps each command to its key sequence in one place, and installs the close keys on a window as
 * shortcuts that close it.
 */
#include "window/AppShortcuts.h"

#include <QShortcut>
#include <QWidget>

namespace AppShortcuts {

QKeySequence settings()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

QKeySequence help()
{
    return QKeySequence(Qt::Key_F1);
}

QKeySequence people()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P);
}

QKeySequence openMain()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence quit(bool tray)
{
    return tray ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q) : QKeySequence(Qt::CTRL | Qt::Key_Q);
}

QKeySequence closeToTray(bool tray)
{
    // Without the tray this is an empty sequence, which binds no key, so quit and closeToTray
    // never both claim Ctrl+Q.
    return tray ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence();
}

QList<QKeySequence> closeWindow()
{
    return {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
}

void installCloseKeys(QWidget *window)
{
    for (const QKeySequence &key : closeWindow()) {
        auto *shortcut = new QShortcut(key, window);
        shortcut->setObjectName(QStringLiteral("closeWindow"));
        // WindowShortcut limits each key to the window it was installed on, so Esc in one window
        // never closes another.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace AppShortcuts
