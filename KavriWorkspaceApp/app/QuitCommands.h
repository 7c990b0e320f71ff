#pragma once

#include "settings/MacPresence.h"

#include <QList>
#include <QObject>

#include <functional>

class QAction;

// How Quillmor is left from its windows. With windows only (`dock`) there is one item,
// "Quit Quillmor" on Ctrl+Q. With the tray icon, Ctrl+Q becomes "Close to Tray", which
// closes every window and keeps Quillmor running in the tray, and "Quit Quillmor" moves to
// Ctrl+Alt+Q. The items switch as soon as the presence changes.
class QuitCommands : public QObject
{
    Q_OBJECT
public:
    using PresenceSource = std::function<MacPresence()>;

    // `presence` gives the presence in effect; it is asked again after every change of
    // "macPresence" in the user defaults.
    explicit QuitCommands(PresenceSource presence, QObject *parent = nullptr);

    QAction *closeToTray() const { return m_closeToTray; }
    QAction *quit() const { return m_quit; }
    // Both, in menu order; "Close to Tray" is hidden and has no key with `dock`.
    QList<QAction *> actions() const { return {m_closeToTray, m_quit}; }

    // Follows the presence in effect now.
    void update();

private:
    PresenceSource m_presence;
    QAction *m_closeToTray;
    QAction *m_quit;
};
