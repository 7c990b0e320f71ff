#include "window/PeopleWindow.h"

#include "app/MainWindow.h"
#include "app/WindowOpener.h"
#include "window/SingleWindow.h"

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
