#pragma once

class QAction;
class QObject;

// "People" on Ctrl+Alt+P: opens the People window, or brings the open one forward.
namespace PeopleCommand {
QAction *create(QObject *parent);
}
