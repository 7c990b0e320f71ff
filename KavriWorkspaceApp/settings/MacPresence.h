#pragma once

#include <QString>

// Where Quillmor shows itself: windows with their taskbar entries (`dock`), a tray icon
// that stays while no window is open (`menuBar`), or both. Kept in the user defaults under
// "macPresence" as its raw value.
enum class MacPresence {
    dock,
    menuBar,
    both,
};

namespace MacPresences {
inline const QString storedKey = QStringLiteral("macPresence");

QString rawValue(MacPresence presence);
// "menuBar" and "both"; anything else, nothing included, is `dock`.
MacPresence fromRawValue(const QString &raw);

// The presence stored now.
MacPresence current();
// Stores it; everyone following the user defaults hears of it.
void store(MacPresence presence);
// The presence in effect: without a system tray there is nowhere to put the tray icon,
// and Quillmor behaves as with `dock`.
MacPresence effective(MacPresence presence, bool trayAvailable);
bool wantsTrayIcon(MacPresence presence);
} // namespace MacPresences
