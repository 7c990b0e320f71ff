#pragma once

#include <QKeySequence>

class QWidget;

// The keys of the application's commands, in one place: the main window's menus, every
// other window and the tray icon's menu show the same key for the same command.
namespace AppShortcuts {
QKeySequence settings();    // "Settings…"
QKeySequence help();        // "Quillmor Help"
QKeySequence people();      // "People"
QKeySequence openMain();    // "Open Quillmor", in the tray icon's menu
// With the tray icon Ctrl+Q closes to the tray and quitting moves to Ctrl+Alt+Q.
QKeySequence quit(bool tray);
QKeySequence closeToTray(bool tray);
// Closes the Settings, Help and People windows.
QList<QKeySequence> closeWindow();
// Lets `window` close on Esc and Ctrl+W.
void installCloseKeys(QWidget *window);
} // namespace AppShortcuts
