#include "app/PeopleCommand.h"

#include "window/AppShortcuts.h"
#include "window/PeopleWindow.h"

#include <QAction>

namespace PeopleCommand {

QAction *create(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("People"), parent);
    action->setShortcut(AppShortcuts::people());
    QObject::connect(action, &QAction::triggered, action, [] { PeopleWindow::open(); });
    return action;
}

} // namespace PeopleCommand
