/*
 * Finds the application's own shown or minimized top-level windows (plain windows, not dialogs)
 * and closes each of them.
 */
#include "AppActivation.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace AppActivation {

bool isUserWindow(const QWidget *widget)
{
    // Dialogs are excluded by class as well as by window type.
    return widget && widget->isWindow() && widget->windowType() == Qt::Window && !qobject_cast<const QDialog *>(widget);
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
