#include "window/PeopleWindow.h"

#include "window/MainWindow.h"
#include "window/SingleWindow.h"
#include "window/WindowOpener.h"

PeopleWindow::PeopleWindow(QWidget *parent)
    : PlaceholderWindow(QStringLiteral("people"), QStringLiteral("People"),
                        QStringLiteral("The list of people is not here yet."), defaultSize, parent)
{
}

void PeopleWindow::open()
{
    if (WindowOpener::open(WindowOpener::Window::people))
        return;
    MainWindow::bringForward();
}

void PeopleWindow::showWindow()
{
    SingleWindow<PeopleWindow>::bringForward([] { return new PeopleWindow; });
}

PeopleWindow *PeopleWindow::instance()
{
    return SingleWindow<PeopleWindow>::instance();
}
