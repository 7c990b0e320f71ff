#include "app/PeopleCommand.h"

#include "window/PeopleWindow.h"

#include <QAction>

namespace PeopleCommand {

QAction *create(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("People"), parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    QObject::connect(action, &QAction::triggered, action, [] { PeopleWindow::open(); });
    return action;
}

} // namespace PeopleCommand
