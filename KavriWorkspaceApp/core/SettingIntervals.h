#pragma once

#include <QtGlobal>

#include <algorithm>

// Interval settings are kept as read from the file, any value. A loop that waits on one
// bounds it here first, so a 0 never turns into a busy loop and a huge number never
// overflows a timer.
namespace SettingIntervals {

struct Bounds {
    qint64 minimum;
    qint64 maximum;
};

inline constexpr qint64 secondsPerDay = 24 * 60 * 60;

// `vivoSeconds`: the cube's card switching in timed mode.
inline constexpr Bounds cubeSwitchSeconds{10, secondsPerDay};
// `presenceSleepMinutes`: minutes without anyone before the bar's screen may sleep.
inline constexpr Bounds presenceSleepMinutes{1, 24 * 60};
// `barCycleMinutes`: minutes each companion app stays on the bar's screen.
inline constexpr Bounds barCycleMinutes{1, 24 * 60};

constexpr qint64 bounded(qint64 value, Bounds bounds)
{
    return std::clamp(value, bounds.minimum, bounds.maximum);
}

} // namespace SettingIntervals
