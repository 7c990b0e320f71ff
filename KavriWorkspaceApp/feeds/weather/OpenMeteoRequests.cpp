#include "core/shared/OpenMeteo.h"

#include "feeds/FeedHosts.h"
#include "feeds/weather/WebGet.h"
#include "foundation/FormEncoding.h"
#include "foundation/Json.h"
#include "foundation/WireLog.h"
#include "protocol/DiderOroError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <utility>

namespace OpenMeteo {

namespace {
// Values percent-encoded as form data: QUrlQuery leaves "+" alone, which the services read
// as a space.
QUrl request(const QUrl &base, const QString &path, const FormEncoding::Fields &items)
{
    QUrl url = FeedHosts::endpoint(base, path);
    if (!items.isEmpty())
        url.setQuery(QString::fromLatin1(FormEncoding::encode(items)), QUrl::StrictMode);
    return url;
}

QUrl baseOr(const QUrl &base, const FeedHosts::Host &host)
{
    return base.isEmpty() ? FeedHosts::base(host) : base;
}

// Any JSON number, its fraction cut toward zero; missing when absent, not a number or
// outside the 64-bit range.
std::optional<qint64> intField(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    if (const std::optional<qint64> exact = Json::toInt64(value))
        return exact;
    return Json::truncatedInt64(value.toDouble());
}

std::optional<double> floatField(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

QString temperatureUnit(bool metric)
{
    return metric ? QStringLiteral("celsius") : QStringLiteral("fahrenheit");
}

Now readCurrent(const QJsonObject &current, bool metric, const QString &placeName)
{
    Now now;
    now.code = intField(current.value(u"weather_code")).value_or(0);
    now.temperature = floatField(current.value(u"temperature_2m")).value_or(0);
    const std::optional<qint64> isDay = intField(current.value(u"is_day"));
    now.isDay = !isDay || *isDay == 1;
    now.humidity = intField(current.value(u"relative_humidity_2m"));
    now.windSpeed = floatField(current.value(u"wind_speed_10m"));
    now.sky = sky(now.code);
    now.unitSuffix = metric ? QStringLiteral("\u00B0C") : QStringLiteral("\u00B0F");
    now.windSuffix = metric ? QStringLiteral("km/h") : QStringLiteral("mph");
    now.place = placeName;
    return now;
}

// A column of the daily answer; absent or not a list reads as empty.
QJsonArray column(const QJsonObject &daily, QStringView key)
{
    const QJsonValue value = daily.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

std::optional<QJsonValue> at(const QJsonArray &column, qsizetype i)
{
    return i < column.size() ? std::optional<QJsonValue>(column.at(i)) : std::nullopt;
}

std::optional<qint64> intAt(const QJsonArray &column, qsizetype i)
{
    const std::optional<QJsonValue> v = at(column, i);
    return v ? intField(*v) : std::nullopt;
}

std::optional<double> floatAt(const QJsonArray &column, qsizetype i)
{
    const std::optional<QJsonValue> v = at(column, i);
    return v ? floatField(*v) : std::nullopt;
}

// The "time" list when it is a list of texts.
std::optional<QStringList> dates(const QJsonObject &daily)
{
    const QJsonValue time = daily.value(u"time");
    if (!time.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &day : time.toArray()) {
        if (!day.isString())
            return std::nullopt;
        out.append(day.toString());
    }
    return out;
}
} // namespace

QString decimal(double value)
{
    char text[512]; // the longest fixed form of a double is 300-odd digits
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    QString out = QString::fromLatin1(text, end - text);
    if (std::isfinite(value) && !out.contains(QLatin1Char('.')))
        out += QLatin1String(".0");
    return out;
}

std::optional<Now> readNow(const QJsonObject &answer, bool metric, const QString &placeName)
{
    const QJsonValue current = answer.value(u"current");
    if (!current.isObject())
        return std::nullopt;
    return readCurrent(current.toObject(), metric, placeName);
}

std::optional<QList<Day>> readDays(const QJsonObject &answer)
{
    const QJsonValue dailyValue = answer.value(u"daily");
    const QJsonObject table = dailyValue.toObject();
    const std::optional<QStringList> time = dailyValue.isObject() ? dates(table) : std::nullopt;
    if (!time)
        return std::nullopt;

    const QJsonArray codes = column(table, u"weather_code");
    const QJsonArray highs = column(table, u"temperature_2m_max");
    const QJsonArray lows = column(table, u"temperature_2m_min");
    const QJsonArray chances = column(table, u"precipitation_probability_max");
    QList<Day> out;
    out.reserve(time->size());
    // Only "time" decides the count; a short column leaves the later days at their defaults.
    for (qsizetype i = 0; i < time->size(); ++i) {
        Day day;
        day.date = time->at(i);
        day.code = intAt(codes, i).value_or(0);
        day.sky = sky(day.code);
        day.tmax = floatAt(highs, i).value_or(0);
        day.tmin = floatAt(lows, i).value_or(0);
        day.precipProb = intAt(chances, i);
        out.append(day);
    }
    return out;
}

std::optional<Place> readPlace(const QJsonObject &answer, const QString &name)
{
    const QJsonArray results = answer.value(u"results").toArray();
    if (results.isEmpty() || !results.first().isObject())
        return std::nullopt;
    const QJsonObject first = results.first().toObject();
    const std::optional<double> latitude = floatField(first.value(u"latitude"));
    const std::optional<double> longitude = floatField(first.value(u"longitude"));
    if (!latitude || !longitude)
        return std::nullopt;
    const QJsonValue matchName = first.value(u"name");
    const QJsonValue country = first.value(u"country");
    return Place{matchName.isString() ? matchName.toString() : name, country.isString() ? country.toString() : QString(),
                 *latitude, *longitude};
}

std::optional<IPLoc> readIPLoc(const QJsonObject &answer)
{
    const QJsonValue success = answer.value(u"success");
    if (success.isBool() && !success.toBool())
        return std::nullopt;
    const std::optional<double> lat = floatField(answer.value(u"latitude"));
    const std::optional<double> lon = floatField(answer.value(u"longitude"));
    if (!lat || !lon)
        return std::nullopt;
    const QJsonValue cityValue = answer.value(u"city");
    return IPLoc{*lat, *lon, cityValue.isString() ? cityValue.toString() : QString()};
}

QCoro::Task<Now> current(double latitude, double longitude, bool metric, QString placeName, CancelToken cancel, QUrl base)
{
    const QUrl url = request(baseOr(base, FeedHosts::forecast), QStringLiteral("/v1/forecast"),
                             {{QStringLiteral("latitude"), decimal(latitude)},
                              {QStringLiteral("longitude"), decimal(longitude)},
                              {QStringLiteral("current"), QStringLiteral("temperature_2m,relative_humidity_2m,weather_code,is_day,wind_speed_10m")},
                              {QStringLiteral("temperature_unit"), temperatureUnit(metric)},
                              {QStringLiteral("wind_speed_unit"), metric ? QStringLiteral("kmh") : QStringLiteral("mph")},
                              {QStringLiteral("timezone"), QStringLiteral("auto")}});
    WireLog::shared().event(QStringLiteral("weather GET forecast lat=%1 lon=%2").arg(decimal(latitude), decimal(longitude)));
    const WebGet::Answer answer = co_await WebGet::get(url, cancel);
    std::optional<Now> now = readNow(answer.object().value_or(QJsonObject()), metric, placeName);
    if (!now) {
        WireLog::shared().event(QStringLiteral("weather: bad response (%1 B)").arg(answer.body.size()));
        throw DiderOroError::protocolError(QStringLiteral("weather: bad response"));
    }
    co_return std::move(*now);
}

QCoro::Task<QList<Day>> daily(double latitude, double longitude, bool metric, qint64 days, CancelToken cancel, QUrl base)
{
    const QUrl url = request(baseOr(base, FeedHosts::forecast), QStringLiteral("/v1/forecast"),
                             {{QStringLiteral("latitude"), decimal(latitude)},
                              {QStringLiteral("longitude"), decimal(longitude)},
                              {QStringLiteral("daily"), QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max")},
                              {QStringLiteral("temperature_unit"), temperatureUnit(metric)},
                              {QStringLiteral("forecast_days"), QString::number(days)},
                              {QStringLiteral("timezone"), QStringLiteral("auto")}});
    const WebGet::Answer answer = co_await WebGet::get(url, cancel);
    std::optional<QList<Day>> forecast = readDays(answer.object().value_or(QJsonObject()));
    if (!forecast)
        throw DiderOroError::protocolError(QStringLiteral("weather: bad daily response"));
    co_return std::move(*forecast);
}

QCoro::Task<std::optional<Place>> geocode(QString name, CancelToken cancel, QUrl base)
{
    const QUrl url = request(baseOr(base, FeedHosts::geocoding), QStringLiteral("/v1/search"),
                             {{QStringLiteral("name"), name},
                              {QStringLiteral("count"), QStringLiteral("1")},
                              {QStringLiteral("language"), QStringLiteral("en")},
                              {QStringLiteral("format"), QStringLiteral("json")}});
    const WebGet::Answer answer = co_await WebGet::get(url, cancel);
    co_return readPlace(answer.object().value_or(QJsonObject()), name);
}

QCoro::Task<std::optional<IPLoc>> ipLocate(CancelToken cancel, QUrl base)
{
    const QUrl url = request(baseOr(base, FeedHosts::ipLocation), QStringLiteral("/"), {});
    WebGet::Answer answer;
    try {
        answer = co_await WebGet::get(url, cancel);
    } catch (...) {
        // Where the network is, is a guess at best: any failure just gives nothing.
        co_return std::nullopt;
    }
    const std::optional<IPLoc> found = readIPLoc(answer.object().value_or(QJsonObject()));
    if (!found)
        co_return std::nullopt;
    WireLog::shared().event(QStringLiteral("weather: IP geolocation \u2192 %1 (%2,%3)")
                                .arg(found->city.isEmpty() ? QStringLiteral("?") : found->city, decimal(found->lat), decimal(found->lon)));
    co_return found;
}

} // namespace OpenMeteo
