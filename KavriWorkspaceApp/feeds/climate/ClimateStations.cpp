// Reading Netatmo's stations and measure answers.
#include "feeds/climate/Climate.h"

#include "feeds/climate/ClimateJson.h"
#include "foundation/Json.h"
#include "foundation/TextTrim.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
struct KindRow {
    Climate::Kind kind;
    const char *raw;
    const char *type; // Netatmo's module type; none for the station itself
    const char *fallback;
};

constexpr std::array<KindRow, 5> kKinds{{
    {Climate::Kind::indoor, "indoor", nullptr, "Indoor"},
    {Climate::Kind::outdoor, "outdoor", "NAModule1", "Outdoor"},
    {Climate::Kind::extra, "extra", "NAModule4", "Room"},
    {Climate::Kind::rain, "rain", "NAModule3", "Rain"},
    {Climate::Kind::wind, "wind", "NAModule2", "Wind"},
}};

const KindRow &kindRow(Climate::Kind kind)
{
    return *std::find_if(kKinds.begin(), kKinds.end(), [kind](const KindRow &r) { return r.kind == kind; });
}

// A reading cut to a whole number; one that does not fit counts as absent.
std::optional<qint64> wholeReading(const QJsonObject &dashboard, QLatin1String key)
{
    const std::optional<double> value = ClimateJson::number(dashboard, key);
    return value ? Json::truncatedInt64(*value) : std::nullopt;
}

// The list's objects; none when it is not a list of objects.
std::optional<QList<QJsonObject>> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        list.append(item.toObject());
    }
    return list;
}

QDateTime stationSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::clamp(seconds, -1.0e13, 1.0e13) * 1000), Qt::UTC);
}
} // namespace

namespace Climate {

QString kindName(Kind kind)
{
    return QLatin1String(kindRow(kind).raw);
}

QString fallbackName(Kind kind)
{
    return QLatin1String(kindRow(kind).fallback);
}

QString roomName(const QString &name)
{
    const QString trimmed = TextTrim::spacesAndTabs(name);
    if (trimmed.left(8).toLower() == QLatin1String("netatmo ")) {
        const QString rest = TextTrim::spacesAndTabs(QStringView(trimmed).mid(8));
        if (!rest.isEmpty())
            return rest;
    }
    return trimmed;
}

Module module(const QJsonObject &object, const QString &station, Kind kind, const QString &fallback)
{
    const QJsonObject dashboard = object.value(QLatin1String("dashboard_data")).toObject();
    Module m;
    m.id = ClimateJson::text(object, QLatin1String("_id")).value_or(station);
    m.station = station;
    m.name = roomName(ClimateJson::text(object, QLatin1String("module_name")).value_or(QString()));
    if (m.name.isEmpty())
        m.name = fallback;
    m.kind = kind;
    m.temperature = ClimateJson::number(dashboard, QLatin1String("Temperature"));
    m.humidity = ClimateJson::number(dashboard, QLatin1String("Humidity"));
    m.co2 = wholeReading(dashboard, QLatin1String("CO2"));
    m.pressure = ClimateJson::number(dashboard, QLatin1String("Pressure"));
    m.noise = wholeReading(dashboard, QLatin1String("Noise"));
    m.min = ClimateJson::number(dashboard, QLatin1String("min_temp"));
    m.max = ClimateJson::number(dashboard, QLatin1String("max_temp"));
    m.trend = ClimateJson::text(dashboard, QLatin1String("temp_trend"));
    if (!m.trend)
        m.trend = ClimateJson::text(dashboard, QLatin1String("pressure_trend"));
    m.rain1h = ClimateJson::number(dashboard, QLatin1String("sum_rain_1"));
    m.rain24h = ClimateJson::number(dashboard, QLatin1String("sum_rain_24"));
    m.wind = wholeReading(dashboard, QLatin1String("WindStrength"));
    m.gust = wholeReading(dashboard, QLatin1String("GustStrength"));
    const QJsonValue battery = object.value(QLatin1String("battery_percent"));
    m.battery = battery.isDouble() ? Json::truncatedInt64(battery.toDouble()) : std::nullopt;
    const QJsonValue reachable = object.value(QLatin1String("reachable"));
    m.reachable = reachable.isBool() ? reachable.toBool() : true;
    if (const std::optional<double> time = ClimateJson::number(dashboard, QLatin1String("time_utc")))
        m.time = stationSeconds(*time);
    return m;
}

QList<Module> modules(const QJsonObject &answer)
{
    const QJsonValue body = answer.value(QLatin1String("body"));
    if (!body.isObject())
        return {};
    const std::optional<QList<QJsonObject>> devices = objectList(body.toObject().value(QLatin1String("devices")));
    if (!devices)
        return {};
    QList<Module> found;
    for (const QJsonObject &device : *devices) {
        const std::optional<QString> station = ClimateJson::text(device, QLatin1String("_id"));
        if (!station)
            continue;
        found.append(module(device, *station, Kind::indoor, fallbackName(Kind::indoor)));
        for (const QJsonObject &part : objectList(device.value(QLatin1String("modules"))).value_or(QList<QJsonObject>())) {
            const std::optional<QString> type = ClimateJson::text(part, QLatin1String("type"));
            const auto kind = std::find_if(kKinds.begin(), kKinds.end(),
                                           [&type](const KindRow &r) { return r.type && type == QLatin1String(r.type); });
            if (!type || kind == kKinds.end())
                continue;
            found.append(module(part, *station, kind->kind, QLatin1String(kind->fallback)));
        }
    }
    return found;
}

QList<std::pair<QDateTime, double>> measure(const QJsonObject &answer)
{
    const QJsonObject body = answer.value(QLatin1String("body")).toObject();
    QList<std::pair<double, double>> points;
    for (auto entry = body.begin(); entry != body.end(); ++entry) {
        bool ok = false;
        const double seconds = QLocale::c().toDouble(entry.key(), &ok);
        if (!ok || !std::isfinite(seconds))
            continue;
        const QJsonArray values = entry.value().toArray();
        if (!entry.value().isArray() || values.isEmpty() || !values.first().isDouble() || !std::isfinite(values.first().toDouble()))
            continue;
        points.append({seconds, values.first().toDouble()});
    }
    std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<std::pair<QDateTime, double>> sorted;
    sorted.reserve(points.size());
    for (const auto &[seconds, value] : points)
        sorted.append({stationSeconds(seconds), value});
    return sorted;
}

QString co2Level(qint64 ppm)
{
    if (ppm <= 1000)
        return QStringLiteral("good");
    if (ppm <= 1400)
        return QStringLiteral("stuffy");
    return QStringLiteral("bad");
}

} // namespace Climate
