#pragma once

#include "feeds/strava/StravaActivity.h"
#include "feeds/strava/StravaStats.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>

// The training card's data, made from the feed's activities and statistics: sport groups
// with this week's and last week's sums, the year's totals and the latest activities with
// their routes as normalised points. Pure functions; numbers in texts are written in the C
// locale by printf's rules, dates by ICU in the calendar's locale.
namespace StravaData {

// The user's unit and clock choices.
struct Units {
    bool metric = true;
    bool clock24h = true;
};

// The calendar the weeks and days are counted in: its first weekday, its time zone and the
// locale of its date texts (an ICU identifier such as "en_NL").
struct Calendar {
    Qt::DayOfWeek firstDay = Qt::Monday;
    QTimeZone zone = QTimeZone::utc();
    QString locale = QStringLiteral("en_US");

    // The system's first weekday and time zone, and the cards' locale.
    static Calendar current();
};

// The running sums of one sport group in one week.
struct Sum {
    qint64 n = 0;
    double dist = 0; // metres
    qint64 time = 0; // seconds in motion
    double elev = 0; // metres
    friend bool operator==(const Sum &, const Sum &) = default;
};

// An internet date-time without fractions ("2026-03-14T09:26:53Z"); none for anything else.
std::optional<QDateTime> iso(const QString &text);

// The start of the week holding `now`, and of the week before it.
std::pair<QDateTime, QDateTime> weekStarts(const QDateTime &now, const Calendar &calendar);

QJsonObject snapshot(const QList<StravaActivity> &activities, const std::optional<StravaStats> &stats, const QDateTime &now,
                     const Units &units, const Calendar &calendar);
QJsonObject activityRow(const StravaActivity &activity, const QDateTime &now, const Units &units, const Calendar &calendar);
QString when(const StravaActivity &activity, const QDateTime &now, const Units &units, const Calendar &calendar);
QJsonObject sumDict(const Sum &sum, const QString &group, const Units &units);

// Sport groups: "run", "ride", "swim", "walk" or "other".
QString group(const QString &type);
QString groupLabel(const QString &group);
QString sportLabel(const QString &type);

QString distance(double metres, const QString &group, const Units &units);
QString elevation(double metres, const Units &units);
QString duration(qint64 seconds);
QString hours(qint64 seconds);
std::optional<QString> pace(std::optional<double> speed, const QString &group, const Units &units);
// "%.1f km/h" or "%.1f mph".
QString speed(double metresPerSecond, const Units &units);
// Minutes and seconds of rounded seconds: "5:33".
QString mmss(double seconds);

// Google's encoded polyline (five decimals) as (lat, lon) points; a broken text keeps the
// points read before the break.
QList<std::pair<double, double>> decodePolyline(const QString &encoded);
// The route in the unit square, north up, at most about `limit` points.
QJsonArray routeShape(const std::optional<QString> &encoded, int limit);

// The one line of a failed answer's JSON: its "message" and its "errors"; none when empty.
std::optional<QString> errorMessage(const QByteArray &body);

} // namespace StravaData
