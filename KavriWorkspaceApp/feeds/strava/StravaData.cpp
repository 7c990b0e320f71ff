#include "feeds/strava/StravaData.h"

#include "cards/CardDates.h"
#include "cards/DateCard.h"
#include "foundation/InternetDate.h"
#include "foundation/Json.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// printf in the C locale (the only one this process formats numbers in).
template<typename... Args>
QString stravaPrinted(const char *format, Args... args)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

// Rounded to a whole number, halves away from zero, written without a fraction.
QString stravaWhole(double value)
{
    return stravaPrinted("%.0f", std::round(value) + 0.0);
}

// The nearest integer as a JSON number.
QJsonValue stravaRounded(double value)
{
    if (const std::optional<qint64> n = Json::roundedInt64(value))
        return QJsonValue(*n);
    return QJsonValue(std::round(value));
}

const std::array<QString, 5> &stravaGroupOrder()
{
    static const std::array<QString, 5> order{QStringLiteral("run"), QStringLiteral("ride"), QStringLiteral("swim"), QStringLiteral("walk"),
                                              QStringLiteral("other")};
    return order;
}

// What rows of one snapshot share: the calendar and its locale's pattern generator.
struct StravaFormats {
    const StravaData::Calendar &calendar;
    CardDates::Templates templates;
    explicit StravaFormats(const StravaData::Calendar &c)
        : calendar(c)
        , templates(c.locale.isEmpty() ? CardDates::userLocaleId() : c.locale)
    {
    }
    QString locale() const { return calendar.locale.isEmpty() ? CardDates::userLocaleId() : calendar.locale; }
};

QString stravaWhenText(const StravaActivity &activity, const QDateTime &now, const StravaData::Units &units, const StravaFormats &formats)
{
    const std::optional<QDateTime> start = StravaData::iso(activity.start_date);
    if (!start)
        return {};
    std::optional<QDateTime> local = activity.start_date_local ? StravaData::iso(*activity.start_date_local) : std::nullopt;
    // Read as a UTC instant, the wall-clock digits Strava wrote come out unchanged.
    const QDateTime shown = local.value_or(*start).toUTC();
    const QTimeZone &zone = formats.calendar.zone;
    const QDate day = start->toTimeZone(zone).date();
    QString dayPart;
    if (day == now.toTimeZone(zone).date())
        dayPart = QStringLiteral("Today");
    else if (day == now.addSecs(-86400).toTimeZone(zone).date())
        dayPart = QStringLiteral("Yesterday");
    else
        dayPart = formats.templates.format(shown, QStringLiteral("EEEd MMM"));
    const QString time = CardDates::pattern(shown, units.clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a"), formats.locale());
    return dayPart + QStringLiteral(" \u00B7 ") + time;
}

QJsonObject stravaRow(const StravaActivity &a, const QDateTime &now, const StravaData::Units &units, const StravaFormats &formats)
{
    using namespace StravaData;
    const QString sport = a.sport();
    const QString g = group(sport);
    QJsonObject r{{QStringLiteral("id"), a.id},
                  {QStringLiteral("name"), a.name},
                  {QStringLiteral("sport"), g},
                  {QStringLiteral("label"), sportLabel(sport)},
                  {QStringLiteral("when"), stravaWhenText(a, now, units, formats)},
                  {QStringLiteral("dist"), a.distance > 0 ? distance(a.distance, g, units) : QString()},
                  {QStringLiteral("moving"), duration(a.moving_time)},
                  {QStringLiteral("elapsed"), duration(a.elapsed_time)},
                  {QStringLiteral("route"), routeShape(a.map ? a.map->summary_polyline : std::nullopt, 100)}};
    if (const std::optional<QString> p = pace(a.average_speed, g, units); p && a.distance > 0)
        r.insert(QStringLiteral("pace"), *p);
    if (a.total_elevation_gain && *a.total_elevation_gain >= 1)
        r.insert(QStringLiteral("elev"), elevation(*a.total_elevation_gain, units));
    if (a.average_heartrate)
        r.insert(QStringLiteral("hr"), stravaRounded(*a.average_heartrate));
    if (a.max_heartrate)
        r.insert(QStringLiteral("hrMax"), stravaRounded(*a.max_heartrate));
    if (a.max_speed && *a.max_speed > 0 && g != u"swim")
        r.insert(QStringLiteral("maxSpeed"), speed(*a.max_speed, units));
    if (a.kudos_count)
        r.insert(QStringLiteral("kudos"), *a.kudos_count);
    if (a.pr_count && *a.pr_count > 0)
        r.insert(QStringLiteral("prs"), *a.pr_count);
    if (a.kilojoules && *a.kilojoules > 0)
        r.insert(QStringLiteral("kj"), stravaRounded(*a.kilojoules));
    if (a.trainer.value_or(false))
        r.insert(QStringLiteral("indoor"), true);
    return r;
}

} // namespace

namespace StravaData {

Calendar Calendar::current()
{
    return Calendar{QLocale::system().firstDayOfWeek(), QTimeZone::systemTimeZone(), DateCard::locale()};
}

std::optional<QDateTime> iso(const QString &text)
{
    return InternetDate::read(text, InternetDate::Fraction::refused);
}

std::pair<QDateTime, QDateTime> weekStarts(const QDateTime &now, const Calendar &calendar)
{
    const QDate today = now.toTimeZone(calendar.zone).date();
    const int back = (today.dayOfWeek() - int(calendar.firstDay) + 7) % 7;
    const QDate first = today.addDays(-back);
    QDateTime thisWeek = first.startOfDay(calendar.zone);
    if (!thisWeek.isValid())
        thisWeek = today.startOfDay(calendar.zone);
    QDateTime lastWeek = first.addDays(-7).startOfDay(calendar.zone);
    if (!lastWeek.isValid())
        lastWeek = thisWeek.addSecs(-604800);
    return {thisWeek, lastWeek};
}

QString group(const QString &type)
{
    static const QHash<QString, QString> groups{
        {QStringLiteral("Run"), QStringLiteral("run")},
        {QStringLiteral("TrailRun"), QStringLiteral("run")},
        {QStringLiteral("VirtualRun"), QStringLiteral("run")},
        {QStringLiteral("Ride"), QStringLiteral("ride")},
        {QStringLiteral("MountainBikeRide"), QStringLiteral("ride")},
        {QStringLiteral("GravelRide"), QStringLiteral("ride")},
        {QStringLiteral("EBikeRide"), QStringLiteral("ride")},
        {QStringLiteral("EMountainBikeRide"), QStringLiteral("ride")},
        {QStringLiteral("VirtualRide"), QStringLiteral("ride")},
        {QStringLiteral("Velomobile"), QStringLiteral("ride")},
        {QStringLiteral("Handcycle"), QStringLiteral("ride")},
        {QStringLiteral("Swim"), QStringLiteral("swim")},
        {QStringLiteral("Walk"), QStringLiteral("walk")},
        {QStringLiteral("Hike"), QStringLiteral("walk")},
    };
    return groups.value(type, QStringLiteral("other"));
}

QString groupLabel(const QString &group)
{
    if (group == u"run")
        return QStringLiteral("Run");
    if (group == u"ride")
        return QStringLiteral("Ride");
    if (group == u"swim")
        return QStringLiteral("Swim");
    if (group == u"walk")
        return QStringLiteral("Walk");
    return QStringLiteral("Other");
}

QString sportLabel(const QString &type)
{
    static const QHash<QString, QString> fixed{
        {QStringLiteral("EBikeRide"), QStringLiteral("E-bike ride")},
        {QStringLiteral("EMountainBikeRide"), QStringLiteral("E-mountain bike ride")},
        {QStringLiteral("MountainBikeRide"), QStringLiteral("Mountain bike ride")},
        {QStringLiteral("VirtualRide"), QStringLiteral("Virtual ride")},
        {QStringLiteral("VirtualRun"), QStringLiteral("Virtual run")},
        {QStringLiteral("HighIntensityIntervalTraining"), QStringLiteral("HIIT")},
        {QStringLiteral("StandUpPaddling"), QStringLiteral("Stand-up paddling")},
        {QStringLiteral("RockClimbing"), QStringLiteral("Rock climbing")},
    };
    if (const auto found = fixed.constFind(type); found != fixed.cend())
        return *found;
    QString label;
    for (qsizetype i = 0; i < type.size(); ++i) {
        const QChar c = type.at(i);
        if (i > 0 && c.isUpper()) {
            label += QLatin1Char(' ');
            label += c.toLower();
        } else {
            label += c;
        }
    }
    return label.isEmpty() ? QStringLiteral("Activity") : label;
}

QString distance(double metres, const QString &group, const Units &units)
{
    if (group == u"swim")
        return units.metric ? stravaWhole(metres) + QStringLiteral(" m") : stravaWhole(metres / 0.9144) + QStringLiteral(" yd");
    const double v = units.metric ? metres / 1000 : metres / 1609.344;
    return stravaPrinted(v < 100 ? "%.1f" : "%.0f", v) + (units.metric ? QStringLiteral(" km") : QStringLiteral(" mi"));
}

QString elevation(double metres, const Units &units)
{
    return units.metric ? stravaWhole(metres) + QStringLiteral(" m") : stravaWhole(metres * 3.28084) + QStringLiteral(" ft");
}

QString duration(qint64 s)
{
    const long long seconds = s;
    if (seconds < 3600)
        return stravaPrinted("%lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    return stravaPrinted("%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

QString hours(qint64 s)
{
    const long long seconds = s;
    if (seconds < 3600)
        return stravaPrinted("%lld min", seconds / 60);
    return stravaPrinted("%lld h %02lld min", seconds / 3600, (seconds % 3600) / 60);
}

QString mmss(double seconds)
{
    const long long s = std::llround(seconds);
    return stravaPrinted("%lld:%02lld", s / 60, s % 60);
}

QString speed(double metresPerSecond, const Units &units)
{
    return units.metric ? stravaPrinted("%.1f", metresPerSecond * 3.6) + QStringLiteral(" km/h")
                        : stravaPrinted("%.1f", metresPerSecond * 2.236936) + QStringLiteral(" mph");
}

std::optional<QString> pace(std::optional<double> speedValue, const QString &group, const Units &units)
{
    if (!speedValue || !(*speedValue > 0.05))
        return std::nullopt;
    const double v = *speedValue;
    if (group == u"run" || group == u"walk")
        return units.metric ? mmss(1000 / v) + QStringLiteral(" /km") : mmss(1609.344 / v) + QStringLiteral(" /mi");
    if (group == u"swim")
        return units.metric ? mmss(100 / v) + QStringLiteral(" /100 m") : mmss(91.44 / v) + QStringLiteral(" /100 yd");
    return speed(v, units);
}

QJsonObject sumDict(const Sum &sum, const QString &group, const Units &units)
{
    return {{QStringLiteral("n"), sum.n},
            {QStringLiteral("distM"), stravaRounded(sum.dist)},
            {QStringLiteral("time"), sum.time},
            {QStringLiteral("dist"), sum.dist == 0 ? QString() : distance(sum.dist, group, units)},
            {QStringLiteral("timeText"), hours(sum.time)},
            {QStringLiteral("elev"), elevation(sum.elev, units)}};
}

QString when(const StravaActivity &activity, const QDateTime &now, const Units &units, const Calendar &calendar)
{
    return stravaWhenText(activity, now, units, StravaFormats(calendar));
}

QJsonObject activityRow(const StravaActivity &activity, const QDateTime &now, const Units &units, const Calendar &calendar)
{
    return stravaRow(activity, now, units, StravaFormats(calendar));
}

QJsonObject snapshot(const QList<StravaActivity> &activities, const std::optional<StravaStats> &stats, const QDateTime &now,
                     const Units &units, const Calendar &calendar)
{
    const StravaFormats formats(calendar);
    // Newest first; an activity without a readable start sorts as the oldest.
    QList<std::pair<std::optional<QDateTime>, const StravaActivity *>> sorted;
    sorted.reserve(activities.size());
    for (const StravaActivity &activity : activities)
        sorted.append({iso(activity.start_date), &activity});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first && (!b.first || *a.first > *b.first); });

    const auto [thisWeek, lastWeek] = weekStarts(now, calendar);
    const std::array<QString, 5> &order = stravaGroupOrder();
    std::array<std::optional<Sum>, 5> thisSums;
    std::array<std::optional<Sum>, 5> lastSums;
    for (const auto &[start, activity] : std::as_const(sorted)) {
        if (!start || *start < lastWeek)
            continue;
        const qsizetype index = std::find(order.begin(), order.end(), group(activity->sport())) - order.begin();
        std::optional<Sum> &sum = *start >= thisWeek ? thisSums[index] : lastSums[index];
        if (!sum)
            sum = Sum();
        sum->n += 1;
        sum->dist += activity->distance;
        sum->time += activity->moving_time;
        sum->elev += activity->total_elevation_gain.value_or(0);
    }
    QList<qsizetype> groups;
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
        if (thisSums[i] || lastSums[i])
            groups.append(i);
    }
    // Ties keep the group table's order.
    std::stable_sort(groups.begin(), groups.end(), [&](qsizetype a, qsizetype b) {
        const qint64 thisA = thisSums[a] ? thisSums[a]->time : 0;
        const qint64 thisB = thisSums[b] ? thisSums[b]->time : 0;
        if (thisA != thisB)
            return thisA > thisB;
        return (lastSums[a] ? lastSums[a]->time : 0) > (lastSums[b] ? lastSums[b]->time : 0);
    });
    QJsonArray weeks;
    for (const qsizetype i : std::as_const(groups)) {
        weeks.append(QJsonObject{{QStringLiteral("sport"), order[i]},
                                 {QStringLiteral("label"), groupLabel(order[i])},
                                 {QStringLiteral("this"), sumDict(thisSums[i].value_or(Sum()), order[i], units)},
                                 {QStringLiteral("last"), sumDict(lastSums[i].value_or(Sum()), order[i], units)}});
    }

    QJsonArray ytd;
    if (stats) {
        const std::array<std::pair<QString, const StravaTotal *>, 3> totals{
            {{QStringLiteral("run"), &stats->ytdRun}, {QStringLiteral("ride"), &stats->ytdRide}, {QStringLiteral("swim"), &stats->ytdSwim}}};
        for (const auto &[sport, total] : totals) {
            if (total->count < 1)
                continue;
            ytd.append(QJsonObject{{QStringLiteral("sport"), sport},
                                   {QStringLiteral("label"), groupLabel(sport)},
                                   {QStringLiteral("n"), total->count},
                                   {QStringLiteral("dist"), distance(total->distance, sport, units)},
                                   {QStringLiteral("time"), hours(total->moving_time)},
                                   {QStringLiteral("elev"), elevation(total->elevation_gain, units)}});
        }
    }

    QJsonArray latest;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, sorted.size()); ++i)
        latest.append(stravaRow(*sorted.at(i).second, now, units, formats));

    return {{QStringLiteral("latest"), latest},
            {QStringLiteral("weeks"), weeks},
            {QStringLiteral("ytd"), ytd},
            {QStringLiteral("year"), formats.templates.format(now.toTimeZone(calendar.zone), QStringLiteral("yyyy"))},
            {QStringLiteral("hasStats"), stats.has_value()}};
}

} // namespace StravaData
