#include "window/WindowActivation.h"

#include <QWidget>

namespace WindowActivation {

void bringForward(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowActivation
