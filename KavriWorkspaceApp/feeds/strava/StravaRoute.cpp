// The route and error-line parts of the card data: Google's polyline, the route drawn in
// the unit square, and the one line of a failed answer.
#include "feeds/strava/StravaData.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A value of the polyline needs at most seven characters.
constexpr int kStravaLongestValue = 7;

double stravaThousandths(double value)
{
    return std::round(value * 1000) / 1000 + 0.0;
}
} // namespace

namespace StravaData {

QList<std::pair<double, double>> decodePolyline(const QString &encoded)
{
    const QByteArray bytes = encoded.toUtf8();
    QList<std::pair<double, double>> points;
    points.reserve(bytes.size() / 4); // a point takes at least two characters, mostly eight or more
    qsizetype at = 0;
    // The next value, or none where decoding ends.
    const auto next = [&bytes, &at]() -> std::optional<qint64> {
        qint64 result = 0;
        int shift = 0;
        for (int chars = 1;; ++chars) {
            if (at >= bytes.size() || chars > kStravaLongestValue)
                return std::nullopt;
            const int c = quint8(bytes.at(at));
            if (c < 63)
                return std::nullopt;
            ++at;
            const qint64 b = c - 63;
            result |= (b & 0x1f) << shift;
            shift += 5;
            if (b < 0x20)
                break;
        }
        return (result & 1) ? ~(result >> 1) : (result >> 1);
    };
    qint64 lat = 0;
    qint64 lon = 0;
    while (at < bytes.size()) {
        const std::optional<qint64> dlat = next();
        if (!dlat)
            break;
        const std::optional<qint64> dlon = next();
        if (!dlon)
            break;
        lat += *dlat;
        lon += *dlon;
        points.append({double(lat) / 1e5, double(lon) / 1e5});
    }
    return points;
}

QJsonArray routeShape(const std::optional<QString> &encoded, int limit)
{
    if (!encoded || encoded->isEmpty())
        return {};
    const QList<std::pair<double, double>> points = decodePolyline(*encoded);
    if (points.size() < 2)
        return {};
    double lowLat = std::numeric_limits<double>::infinity();
    double highLat = -lowLat;
    for (const auto &[lat, lon] : points) {
        lowLat = std::min(lowLat, lat);
        highLat = std::max(highLat, lat);
    }
    const double k = std::cos((lowLat + highLat) / 2 * 3.141592653589793 / 180);
    // North up on a screen whose y grows downwards; worked out where needed rather than
    // kept, so a long route costs no second list.
    const auto xOf = [k](const std::pair<double, double> &point) { return point.second * k; };
    const auto yOf = [](const std::pair<double, double> &point) { return -point.first; };
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -minX;
    double minY = minX;
    double maxY = -minX;
    for (const auto &point : points) {
        minX = std::min(minX, xOf(point));
        maxX = std::max(maxX, xOf(point));
        minY = std::min(minY, yOf(point));
        maxY = std::max(maxY, yOf(point));
    }
    const double span = std::max({maxX - minX, maxY - minY, 1e-9});
    const qsizetype count = points.size();
    const qsizetype wanted = std::max(1, limit);
    const qsizetype step = std::max<qsizetype>(1, (count + wanted - 1) / wanted);
    const auto shaped = [&](qsizetype i) {
        const std::pair<double, double> &point = points.at(i);
        return QJsonArray{stravaThousandths((xOf(point) - minX + (span - (maxX - minX)) / 2) / span),
                          stravaThousandths((yOf(point) - minY + (span - (maxY - minY)) / 2) / span)};
    };
    QJsonArray route;
    for (qsizetype i = 0; i < count; i += step)
        route.append(shaped(i));
    if ((count - 1) % step != 0)
        route.append(shaped(count - 1));
    return route;
}

std::optional<QString> errorMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    QStringList parts;
    if (const QJsonValue message = object.value(QLatin1String("message")); message.isString())
        parts.append(message.toString());
    if (const QJsonValue errors = object.value(QLatin1String("errors")); errors.isArray()) {
        for (const QJsonValue &each : errors.toArray()) {
            if (!each.isObject())
                continue;
            QStringList words;
            for (const char *key : {"resource", "field", "code"}) {
                const QJsonValue value = each.toObject().value(QLatin1String(key));
                if (value.isString() && !value.toString().isEmpty())
                    words.append(value.toString());
            }
            if (!words.isEmpty())
                parts.append(words.join(QLatin1Char(' ')));
        }
    }
    const QString line = parts.join(QStringLiteral(": "));
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace StravaData
