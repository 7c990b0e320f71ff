#include "feeds/strava/StravaStats.h"

StravaRead<StravaTotal> StravaTotal::fromJson(const QJsonValue &value)
{
    StravaFields f(value, QStringLiteral("A total"));
    StravaTotal total;
    total.count = f.integer(QLatin1StringView("count"));
    total.distance = f.number(QLatin1StringView("distance"));
    total.moving_time = f.integer(QLatin1StringView("moving_time"));
    total.elevation_gain = f.number(QLatin1StringView("elevation_gain"));
    if (!f.ok())
        return StravaRead<StravaTotal>::failed(f.error());
    return {total, {}};
}

QLatin1StringView StravaStats::key(K k)
{
    switch (k) {
    case K::ytdRun:
        return QLatin1StringView("ytd_run_totals");
    case K::ytdRide:
        return QLatin1StringView("ytd_ride_totals");
    case K::ytdSwim:
        return QLatin1StringView("ytd_swim_totals");
    case K::recentRun:
        return QLatin1StringView("recent_run_totals");
    case K::recentRide:
        return QLatin1StringView("recent_ride_totals");
    case K::recentSwim:
        return QLatin1StringView("recent_swim_totals");
    }
    return {};
}

StravaRead<StravaStats> StravaStats::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return StravaRead<StravaStats>::failed(QStringLiteral("The statistics answer is not a JSON object."));
    const QJsonObject object = value.toObject();
    const auto total = [&object](K k) { return StravaTotal::fromJson(object.value(key(k))).value.value_or(StravaTotal()); };
    StravaStats stats;
    stats.ytdRun = total(K::ytdRun);
    stats.ytdRide = total(K::ytdRide);
    stats.ytdSwim = total(K::ytdSwim);
    stats.recentRun = total(K::recentRun);
    stats.recentRide = total(K::recentRide);
    stats.recentSwim = total(K::recentSwim);
    return {stats, {}};
}
