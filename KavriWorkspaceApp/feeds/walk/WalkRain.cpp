#include "feeds/walk/WalkRain.h"

#include "core/AppInfo.h"
#include "feeds/FeedHosts.h"
#include "feeds/walk/WalkLog.h"
#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>

namespace {
// A finite number, or none (a JSON number can carry an infinity written as a huge value).
std::optional<double> finite(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

} // namespace

namespace WalkRain {

QString coordinate(double degrees)
{
    const double rounded = std::round(degrees * 1000) / 1000;
    return QString::asprintf("%.4f", rounded == 0 ? 0.0 : rounded);
}

QUrl request(const QUrl &base, double lat, double lon, bool metric)
{
    QUrl url = FeedHosts::endpoint(base, QStringLiteral("/v1/forecast"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), coordinate(lat));
    query.addQueryItem(QStringLiteral("longitude"), coordinate(lon));
    query.addQueryItem(QStringLiteral("minutely_15"), QStringLiteral("precipitation"));
    query.addQueryItem(QStringLiteral("past_minutely_15"), QStringLiteral("2"));
    query.addQueryItem(QStringLiteral("forecast_minutely_15"), QStringLiteral("48"));
    query.addQueryItem(QStringLiteral("current"), QStringLiteral("temperature_2m,weather_code"));
    query.addQueryItem(QStringLiteral("timeformat"), QStringLiteral("unixtime"));
    query.addQueryItem(QStringLiteral("temperature_unit"), metric ? QStringLiteral("celsius") : QStringLiteral("fahrenheit"));
    url.setQuery(query);
    return url;
}

QByteArray userAgent()
{
    return "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + ")";
}

std::optional<Forecast> read(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Forecast forecast;
    const QJsonValue minutely = object.value(QLatin1String("minutely_15"));
    if (minutely.isObject()) {
        QList<QDateTime> times;
        for (const QJsonValue &element : minutely.toObject().value(QLatin1String("time")).toArray()) {
            if (const std::optional<QDateTime> at = WalkLog::timeOf(element))
                times.append(*at);
        }
        const QJsonArray amounts = minutely.toObject().value(QLatin1String("precipitation")).toArray();
        const qsizetype pairs = std::min({times.size(), amounts.size(), maxSlots});
        for (qsizetype i = 0; i < pairs; ++i)
            forecast.rain.append({times.at(i), finite(amounts.at(i)).value_or(0)});
    }
    const QJsonValue current = object.value(QLatin1String("current"));
    if (current.isObject()) {
        forecast.temperature = finite(current.toObject().value(QLatin1String("temperature_2m")));
        const std::optional<double> code = finite(current.toObject().value(QLatin1String("weather_code")));
        forecast.weatherCode = code ? Json::truncatedInt64(*code) : std::nullopt;
    }
    return forecast;
}

} // namespace WalkRain
