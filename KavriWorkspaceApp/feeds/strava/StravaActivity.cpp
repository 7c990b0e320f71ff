#include "feeds/strava/StravaActivity.h"

#include <QJsonArray>

StravaRead<StravaActivity::Map> StravaActivity::Map::fromJson(const QJsonValue &value)
{
    StravaFields fields(value, QStringLiteral("The map of an activity"));
    Map map;
    map.summary_polyline = fields.optionalText(QLatin1StringView("summary_polyline"));
    if (!fields.ok())
        return StravaRead<Map>::failed(fields.error());
    return {map, {}};
}

StravaRead<StravaActivity> StravaActivity::fromJson(const QJsonValue &value)
{
    StravaFields f(value, QStringLiteral("An activity"));
    StravaActivity a;
    a.id = f.integer(QLatin1StringView("id"));
    a.name = f.text(QLatin1StringView("name"));
    a.distance = f.number(QLatin1StringView("distance"));
    a.moving_time = f.integer(QLatin1StringView("moving_time"));
    a.elapsed_time = f.integer(QLatin1StringView("elapsed_time"));
    a.total_elevation_gain = f.optionalNumber(QLatin1StringView("total_elevation_gain"));
    a.type = f.text(QLatin1StringView("type"));
    a.sport_type = f.optionalText(QLatin1StringView("sport_type"));
    a.start_date = f.text(QLatin1StringView("start_date"));
    a.start_date_local = f.optionalText(QLatin1StringView("start_date_local"));
    a.average_speed = f.optionalNumber(QLatin1StringView("average_speed"));
    a.max_speed = f.optionalNumber(QLatin1StringView("max_speed"));
    a.average_heartrate = f.optionalNumber(QLatin1StringView("average_heartrate"));
    a.max_heartrate = f.optionalNumber(QLatin1StringView("max_heartrate"));
    a.kudos_count = f.optionalInteger(QLatin1StringView("kudos_count"));
    a.achievement_count = f.optionalInteger(QLatin1StringView("achievement_count"));
    a.pr_count = f.optionalInteger(QLatin1StringView("pr_count"));
    a.kilojoules = f.optionalNumber(QLatin1StringView("kilojoules"));
    a.trainer = f.optionalBoolean(QLatin1StringView("trainer"));
    a.manual = f.optionalBoolean(QLatin1StringView("manual"));
    const QJsonValue map = f.optionalObject(QLatin1StringView("map"));
    if (!map.isNull()) {
        const StravaRead<Map> read = Map::fromJson(map);
        if (read)
            a.map = *read;
        else
            f.fail(read.error);
    }
    if (!f.ok())
        return StravaRead<StravaActivity>::failed(f.error());
    return {a, {}};
}

StravaRead<QList<StravaActivity>> StravaActivity::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return StravaRead<QList<StravaActivity>>::failed(QStringLiteral("The activity list is not a JSON array."));
    const QJsonArray array = value.toArray();
    QList<StravaActivity> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        StravaRead<StravaActivity> read = fromJson(element);
        if (!read)
            return StravaRead<QList<StravaActivity>>::failed(read.error);
        list.append(std::move(*read.value));
    }
    return {list, {}};
}
