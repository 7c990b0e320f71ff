#include "window/MainWindow.h"
#include "core/AppLogging.h"

#include "feeds/MainWindowOnScreen.h"
#include "window/WindowActivation.h"
#include "window/WindowOpener.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>

namespace MainWindow {

QWidget *find()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->objectName().startsWith(QLatin1String("main")))
            return widget;
    }
    return nullptr;
}

bool isOnScreen()
{
    return mainWindowOnScreen();
}

void bringForward()
{
    if (QWidget *window = find()) {
        WindowActivation::bringForward(window);
        return;
    }
    if (WindowOpener::open(WindowOpener::Window::main))
        return;
    qCWarning(lcMainWindow) << "no main window can be opened";
}

} // namespace MainWindow
