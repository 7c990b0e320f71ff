#include "feeds/MainWindowOnScreen.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

bool mainWindowOnScreen()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || !widget->objectName().startsWith(QLatin1String("main")))
            continue;
        if (widget->isVisible() && !widget->isMinimized() && widget->windowHandle() && widget->windowHandle()->isExposed())
            return true;
    }
    return false;
}
