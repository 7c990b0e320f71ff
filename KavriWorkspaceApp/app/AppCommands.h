#pragma once

#include "app/QuitCommands.h"

#include <QObject>

class QAction;
class QWidget;
class QWindow;

// The application's commands: "Settings…", "Quillmor Help", "About Quillmor", the quit
// commands and "People". The main window carries them in its menu bar; every other window
// that gets the focus takes their keys, so Ctrl+, Ctrl+Q and Ctrl+Alt+P work from any of
// Quillmor's windows.
class AppCommands : public QObject
{
    Q_OBJECT
public:
    explicit AppCommands(QuitCommands::PresenceSource presence, QObject *parent = nullptr);

    QuitCommands &quitCommands() { return m_quit; }
    QAction *about() const { return m_about; }
    QAction *people() const { return m_people; }
    QAction *settings() const { return m_settings; }
    QAction *help() const { return m_help; }

    // Gives a main window its menu bar: File (Settings…, the quit commands), Window (People)
    // and Help (Quillmor Help, the manual, the help topics, About Quillmor). There is no New
    // Window command.
    void installMenus(QWidget *mainWindow);
    // Lets a window take the commands' keys.
    void attach(QWidget *window);
    // From now on, every user window that gets the focus takes the keys.
    void followWindows();

private:
    void windowFocused(QWindow *window);

    QuitCommands m_quit;
    QAction *m_about;
    QAction *m_people;
    QAction *m_settings;
    QAction *m_help;
};
