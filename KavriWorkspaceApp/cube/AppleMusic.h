#pragma once

#include <QString>

class QDBusConnection;

// This computer's music player.
namespace AppleMusic {

// The player commands, as the scripts that name them.
inline const QString playPauseScript = QStringLiteral("tell application \"Music\" to playpause");
inline const QString nextTrackScript = QStringLiteral("tell application \"Music\" to next track");
inline const QString previousTrackScript = QStringLiteral("tell application \"Music\" to previous track");

// Runs one of the player commands above on the first media player (MPRIS) of the session
// bus, or of `bus`. Returns at once; the result is not looked at, and a failure (an unknown
// command, no bus, no player, a player that refuses) is logged as "AppleMusic script
// error: …".
void run(const QString &script);
void run(const QString &script, const QDBusConnection &bus);

// The track playing now, if any.
struct NowPlaying {
    bool isPlaying = false;
    QString title;
    QString artist;
    QString album;
    bool hasTrack = false;
    friend bool operator==(const NowPlaying &, const NowPlaying &) = default;
};

} // namespace AppleMusic
