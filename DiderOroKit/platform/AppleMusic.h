#pragma once

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QDBusConnection;
class QNetworkAccessManager;

// This computer's music player.
namespace AppleMusic {

// The player commands, as the scripts that name them.
inline const QString playPauseScript = QStringLiteral("tell application \"Music\" to playpause");
inline const QString nextTrackScript = QStringLiteral("tell application \"Music\" to next track");
inline const QString previousTrackScript = QStringLiteral("tell application \"Music\" to previous track");

// Every operation goes to one media player (MPRIS) of the session bus, or of `bus`: of the
// players in name order the first playing, else the first paused, else the first
// (MprisPlayers::choose). A failure is logged as one "Music player (MPRIS) error: …" line.

// Runs one of the player commands above. Returns at once; the result is not looked at, and
// a failure (an unknown command, no bus, no player, a player that refuses) is logged.
void run(const QString &script);
void run(const QString &script, const QDBusConnection &bus);

// Whether a player is there to take the commands: some media player on the bus.
QCoro::Task<bool> hasPlayer(QDBusConnection bus);

// The track playing now, if any.
struct NowPlaying {
    bool isPlaying = false;
    QString title;
    QString artist;
    QString album;
    bool hasTrack = false;
    friend bool operator==(const NowPlaying &, const NowPlaying &) = default;
};

// The player's state and track in one question (at most 500 ms); the empty value when there
// is no player or it does not answer. Several artists are joined with ", ".
QCoro::Task<NowPlaying> nowPlaying();
QCoro::Task<NowPlaying> nowPlaying(QDBusConnection bus);

// Limits on the artwork a player points at: any local peer on the bus may name any file or
// address, so only a regular file or http(s), this many bytes, this many pixels a side.
constexpr qint64 maxArtworkBytes = 8 * 1024 * 1024;
constexpr int maxArtworkSide = 8192;
constexpr double artworkTimeoutSeconds = 5;
// A larger picture is decoded to fit this many pixels a side (JPEG scales while it decodes):
// every use draws it at 480 pixels or less, and a 3000-pixel cover decodes ten times faster.
constexpr int artworkDecodeSide = 1024;

// A picture of the player's, or why it was refused (for the log).
struct ArtworkRead {
    std::optional<QImage> image;
    QString refusal;
};
// Artwork bytes decoded within the limits above, from a file or an answer alike; any
// thread.
ArtworkRead decodeArtwork(const QByteArray &bytes);

// The current track's picture from the player's "mpris:artUrl": a regular file or an
// http(s) address (redirects to http(s) only), decoded off the main thread. The last
// address's picture is kept, so asking again costs nothing. A picture larger than
// artworkDecodeSide a side comes at that size, its shape kept. Nothing when the player names
// none; a refusal is logged.
QCoro::Task<std::optional<QImage>> currentArtwork();
QCoro::Task<std::optional<QImage>> currentArtwork(QDBusConnection bus, QNetworkAccessManager *network = nullptr);

// Moves the player's volume by step / 100, kept within 0 to 1. Returns at once.
void adjustVolume(int step);
QCoro::Task<> adjustVolume(int step, QDBusConnection bus);

} // namespace AppleMusic
