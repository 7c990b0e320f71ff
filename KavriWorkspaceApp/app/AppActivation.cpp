#include "app/AppActivation.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace AppActivation {

bool isUserWindow(const QWidget *widget)
{
    // Frameless windows have no title bar: the tray icon's own window on X11 is one.
    return widget && widget->isWindow() && widget->windowType() == Qt::Window
        && !widget->windowFlags().testFlag(Qt::FramelessWindowHint) && !qobject_cast<const QDialog *>(widget);
}

QList<QWidget *> openUserWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (isUserWindow(widget) && (widget->isVisible() || widget->isMinimized()))
            windows.append(widget);
    }
    return windows;
}

void closeAllWindows()
{
    for (QWidget *window : openUserWindows())
        window->close();
}

} // namespace AppActivation
