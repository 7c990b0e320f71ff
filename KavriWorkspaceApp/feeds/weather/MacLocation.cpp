#include "feeds/weather/MacLocation.h"

#include "core/AppInfo.h"
#include "core/shared/OpenMeteo.h"
#include "feeds/FeedHosts.h"
#include "feeds/weather/WebGet.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"
#include "platform/LoginItem.h"

#include <QGeoPositionInfoSource>
#include <QJsonObject>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <cmath>

namespace {
// Nominatim wants every client to name itself.
QByteArray userAgent()
{
    return "Quillmor/" + AppInfo::version().toUtf8();
}

// About a kilometre: enough for a town's name.
double rounded(double degrees)
{
    return std::round(degrees * 100) / 100;
}

// GeoClue asks the agent on behalf of a desktop entry: ours is the autostart entry.
QString desktopId()
{
    QString id = QString::fromLatin1(LoginItem::entryName);
    id.chop(int(qstrlen(".desktop")));
    return id;
}
} // namespace

MacLocation::MacLocation(SourceFactory source, QUrl reverseGeocodingBase, QObject *parent)
    : QObject(parent)
    , m_source(source ? std::move(source) : SourceFactory(&MacLocation::geoClueSource))
    , m_reverseGeocodingBase(std::move(reverseGeocodingBase))
{
}

QCoro::Task<std::optional<MacLocation::Fix>> MacLocation::fix(double timeout, QUrl reverseGeocodingBase)
{
    MacLocation location({}, std::move(reverseGeocodingBase));
    co_return co_await location.once(timeout);
}

QGeoPositionInfoSource *MacLocation::geoClueSource(QObject *parent)
{
    return QGeoPositionInfoSource::createSource(QStringLiteral("geoclue2"),
                                                QVariantMap{{QStringLiteral("desktopId"), desktopId()}}, parent);
}

QCoro::Task<std::optional<MacLocation::Fix>> MacLocation::once(double timeout)
{
    if (m_waiting)
        co_return std::nullopt;
    QGeoPositionInfoSource *source = m_source(this);
    if (!source)
        co_return std::nullopt;
    m_waiting = true;

    using Position = std::optional<QGeoCoordinate>;
    const OneShot<Position> outcome;
    connect(source, &QGeoPositionInfoSource::positionUpdated, this, [outcome](const QGeoPositionInfo &info) {
        outcome.finish(info.isValid() ? Position(info.coordinate()) : std::nullopt);
    });
    // Refused (AccessError), no GeoClue on the bus (ClosedError, UnknownSourceError) or no
    // fix in the source's own time: nothing, at once.
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, [outcome](QGeoPositionInfoSource::Error error) {
        if (error != QGeoPositionInfoSource::NoError)
            outcome.finish(std::nullopt);
    });
    QTimer::singleShot(Timing::duration(timeout), this, [outcome] { outcome.finish(std::nullopt); });
    // The source's own wait is left at its default; the time-out above is what counts.
    source->requestUpdate();
    const Position position = co_await outcome;
    source->stopUpdates();
    source->disconnect(this);
    source->deleteLater();
    m_waiting = false;

    if (!position || !position->isValid())
        co_return std::nullopt;
    const double lat = position->latitude();
    const double lon = position->longitude();
    // Awaited on its own line: g++ 12 mishandles a co_await inside a braced initialiser.
    QString place = co_await placeName(lat, lon, m_reverseGeocodingBase);
    co_return Fix{lat, lon, std::move(place)};
}

QCoro::Task<QString> MacLocation::placeName(double lat, double lon, QUrl base)
{
    QUrl url = FeedHosts::endpoint(base.isEmpty() ? FeedHosts::base(FeedHosts::reverseGeocoding) : base,
                                      QStringLiteral("/reverse"));
    url.setQuery(QStringLiteral("format=jsonv2&zoom=10&lat=%1&lon=%2")
                     .arg(OpenMeteo::decimal(rounded(lat)), OpenMeteo::decimal(rounded(lon))),
                 QUrl::StrictMode);
    std::optional<QJsonObject> answer;
    try {
        answer = (co_await WebGet::get(url, CancelToken(), userAgent())).object();
    } catch (...) {
        // A fix without a name is still a fix.
        co_return QString();
    }
    co_return placeNameOf(answer.value_or(QJsonObject()));
}

QString MacLocation::placeNameOf(const QJsonObject &answer)
{
    const QJsonObject address = answer.value(u"address").toObject();
    constexpr std::array<QStringView, 5> kNames{u"city", u"town", u"village", u"state", u"country"};
    for (QStringView key : kNames) {
        const QJsonValue name = address.value(key);
        if (name.isString() && !name.toString().isEmpty())
            return name.toString();
    }
    return QString();
}
