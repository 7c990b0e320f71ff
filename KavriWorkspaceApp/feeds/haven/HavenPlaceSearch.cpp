#include "feeds/haven/HavenPlaceSearch.h"

#include "core/AppInfo.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/haven/Geo.h"
#include "foundation/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {
// When this computer last asked, on the monotonic clock: the limit is the service's, not
// one editor's.
std::optional<qint64> g_lastSearchMs;

QString havenFirstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return QString();
}

std::optional<double> havenDegrees(const QJsonValue &value, double limit)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const double degrees = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    if (!ok || !std::isfinite(degrees) || std::abs(degrees) > limit)
        return std::nullopt;
    return degrees;
}
} // namespace

HavenPlaceSearch::HavenPlaceSearch(QUrl base, QObject *parent)
    : QObject(parent)
    , m_base(std::move(base))
    , m_http(new FeedHttp(this))
{
}

HavenPlaceSearch::~HavenPlaceSearch() = default;

QByteArray HavenPlaceSearch::userAgent()
{
    return "Quillmor (+" + AppInfo::repositoryAddress().toUtf8() + ")";
}

QUrl HavenPlaceSearch::url(const QUrl &base, const QString &query, const std::optional<Centre> &centre)
{
    QUrl url = FeedHosts::endpoint(base, QStringLiteral("/search"));
    QString items = QStringLiteral("format=jsonv2&addressdetails=1&limit=") + QString::number(maxResults);
    if (centre) {
        const QList<double> box = Geo::box(centre->lat, centre->lon, nearKm);
        const QLocale c = QLocale::c();
        // left, top, right, bottom
        items += QStringLiteral("&viewbox=") + c.toString(box[2], 'f', 4) + QLatin1Char(',') + c.toString(box[1], 'f', 4) + QLatin1Char(',')
                 + c.toString(box[3], 'f', 4) + QLatin1Char(',') + c.toString(box[0], 'f', 4) + QStringLiteral("&bounded=0");
    }
    items += QStringLiteral("&q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
    url.setQuery(items, QUrl::StrictMode);
    return url;
}

std::optional<QList<PlaceResult>> HavenPlaceSearch::parse(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<PlaceResult> out;
    for (const QJsonValue &entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const std::optional<double> lat = havenDegrees(object.value(QLatin1String("lat")), 90);
        const std::optional<double> lon = havenDegrees(object.value(QLatin1String("lon")), 180);
        if (!lat || !lon)
            continue;
        const QJsonObject address = object.value(QLatin1String("address")).toObject();
        PlaceResult result;
        result.name = havenFirstText(object, {"name"});
        if (result.name.isEmpty())
            result.name = object.value(QLatin1String("display_name")).toString().section(QLatin1Char(','), 0, 0).trimmed();
        result.street = havenFirstText(address, {"road"});
        result.town = havenFirstText(address, {"city", "town", "village", "municipality"});
        result.country = havenFirstText(address, {"country"});
        result.lat = *lat;
        result.lon = *lon;
        out.append(result);
    }
    return out;
}

QCoro::Task<std::optional<QList<PlaceResult>>> HavenPlaceSearch::search(QString query, std::optional<Centre> centre, CancelToken cancel)
{
    const QPointer<HavenPlaceSearch> self(this);
    if (g_lastSearchMs) {
        const double since = double(Timing::monotonicMs() - *g_lastSearchMs) / 1000.0 / std::max(Timing::scale(), 1e-9);
        if (since < spacing) {
            auto waiting = FeedWaits::pause(spacing - since, cancel);
            co_await std::move(waiting);
            if (!self || cancel.isCancelled())
                co_return std::nullopt;
        }
    }
    g_lastSearchMs = Timing::monotonicMs();
    const QUrl base = m_base.isEmpty() ? FeedHosts::base(FeedHosts::reverseGeocoding) : m_base;
    FeedHttp::Request request{.url = url(base, query, centre), .timeout = timeout};
    request.cap = 1024 * 1024;
    request.headers = {{"User-Agent", userAgent()}, {"Accept", "application/json"}};
    try {
        auto sending = m_http->send(request, cancel);
        const FeedHttp::Reply reply = co_await std::move(sending);
        if (!self || reply.status != 200 || reply.cut)
            co_return std::nullopt;
        co_return parse(reply.body);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}
