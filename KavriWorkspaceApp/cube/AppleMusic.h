#pragma once

#include <QString>

// This computer's music player.
namespace AppleMusic {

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
