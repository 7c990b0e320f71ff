#include "window/PeopleWindow.h"

#include "app/MainWindow.h"
#include "window/SingleWindow.h"

PeopleWindow::PeopleWindow(QWidget *parent)
    : PlaceholderWindow(QStringLiteral("people"), QStringLiteral("People"),
                        QStringLiteral("The list of people is not here yet."), defaultSize, parent)
{
}

void PeopleWindow::open()
{
    if (openAction) {
        openAction();
        return;
    }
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
