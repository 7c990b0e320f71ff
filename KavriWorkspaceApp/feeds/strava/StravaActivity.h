#pragma once

#include "feeds/strava/StravaJson.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One activity as Strava's activity list gives it; each field read from the JSON key of the
// same name.
struct StravaActivity {
    // The route summary, in the encoded polyline format.
    struct Map {
        std::optional<QString> summary_polyline;
        static StravaRead<Map> fromJson(const QJsonValue &value);
        friend bool operator==(const Map &, const Map &) = default;
    };

    qint64 id = 0;
    QString name;
    double distance = 0; // metres
    qint64 moving_time = 0;
    qint64 elapsed_time = 0;
    std::optional<double> total_elevation_gain;
    QString type;
    std::optional<QString> sport_type;
    QString start_date;
    std::optional<QString> start_date_local;
    std::optional<double> average_speed; // metres per second
    std::optional<double> max_speed;
    std::optional<double> average_heartrate;
    std::optional<double> max_heartrate;
    std::optional<qint64> kudos_count;
    std::optional<qint64> achievement_count;
    std::optional<qint64> pr_count;
    std::optional<double> kilojoules;
    std::optional<bool> trainer;
    std::optional<bool> manual;
    std::optional<Map> map;

    // The sport the card goes by: `sport_type`, else `type`.
    const QString &sport() const { return sport_type ? *sport_type : type; }

    static StravaRead<StravaActivity> fromJson(const QJsonValue &value);
    // One page of the list: a JSON array whose every element reads.
    static StravaRead<QList<StravaActivity>> listFromJson(const QJsonValue &value);
    friend bool operator==(const StravaActivity &, const StravaActivity &) = default;
};
