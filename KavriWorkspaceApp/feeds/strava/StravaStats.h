#pragma once

#include "feeds/strava/StravaJson.h"

#include <QJsonValue>

// One block of Strava's totals; all four fields required.
struct StravaTotal {
    qint64 count = 0;
    double distance = 0; // metres
    qint64 moving_time = 0;
    double elevation_gain = 0;

    static StravaRead<StravaTotal> fromJson(const QJsonValue &value);
    friend bool operator==(const StravaTotal &, const StravaTotal &) = default;
};

// The athlete's statistics answer. Each total is read on its own: one that is missing or
// does not read becomes the zero total, so only an answer that is not an object fails.
struct StravaStats {
    // The JSON keys of the six totals.
    enum class K { ytdRun, ytdRide, ytdSwim, recentRun, recentRide, recentSwim };
    static QLatin1StringView key(K k);

    StravaTotal ytdRun;
    StravaTotal ytdRide;
    StravaTotal ytdSwim;
    StravaTotal recentRun;
    StravaTotal recentRide;
    StravaTotal recentSwim;

    static StravaRead<StravaStats> fromJson(const QJsonValue &value);
    friend bool operator==(const StravaStats &, const StravaStats &) = default;
};
