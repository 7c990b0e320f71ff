/*
 * Converts a presence to and from its stored string, and reads and writes that string in the user
 * defaults under storedKey. effective and wantsTrayIcon derive behaviour from a presence without
 * touching storage.
 */
#include "settings/MacPresence.h"

#include "core/shared/UserDefaults.h"

namespace MacPresences {

QString rawValue(MacPresence presence)
{
    switch (presence) {
    case MacPresence::dock:
        return QStringLiteral("dock");
    case MacPresence::menuBar:
        return QStringLiteral("menuBar");
    case MacPresence::both:
        return QStringLiteral("both");
    }
    // Reached only by a value outside the three cases, which is written as "dock".
    return QStringLiteral("dock");
}

MacPresence fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("menuBar"))
        return MacPresence::menuBar;
    if (raw == QLatin1String("both"))
        return MacPresence::both;
    return MacPresence::dock;
}

MacPresence current()
{
    return fromRawValue(UserDefaults::string(storedKey));
}

void store(MacPresence presence)
{
    UserDefaults::setString(storedKey, rawValue(presence));
}

// menuBar with no tray available gives dock. With a tray available, the presence is returned
// unchanged.
MacPresence effective(MacPresence presence, bool trayAvailable)
{
    return trayAvailable ? presence : MacPresence::dock;
}

// True for menuBar and both, false for dock.
bool wantsTrayIcon(MacPresence presence)
{
    return presence == MacPresence::menuBar || presence == MacPresence::both;
}

} // namespace MacPresences
