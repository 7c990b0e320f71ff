#include "window/PeopleWindow.h"

#include "app/MainWindow.h"
#include "window/WindowActivation.h"

#include <QPointer>

namespace {
QPointer<PeopleWindow> &theWindow()
{
    static QPointer<PeopleWindow> window;
    return window;
}
} // namespace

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
    QPointer<PeopleWindow> &window = theWindow();
    if (!window)
        window = new PeopleWindow;
    WindowActivation::bringForward(window);
}

PeopleWindow *PeopleWindow::instance()
{
    return theWindow();
}
