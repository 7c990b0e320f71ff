#pragma once

#include <QList>

class QAction;
class QMenu;
class QObject;

// The Help menu's own items: "Quillmor Manual" (the online manual in the browser), a
// separator, and one item per help topic that opens the Help window at it. No shortcuts.
namespace HelpCommands {
// The items in menu order (the separator is an action too); they belong to `parent`.
QList<QAction *> create(QObject *parent);
// Adds them at the end of `menu`.
void install(QMenu *menu);
} // namespace HelpCommands
