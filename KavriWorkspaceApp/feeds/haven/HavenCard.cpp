#include "feeds/haven/HavenCard.h"

#include "feeds/haven/Geo.h"
#include "foundation/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kHavenHalfYearSeconds = 15552000; // 180 days
constexpr qint64 kHavenLateSeconds = 21600;        // 6 hours

double havenOneDecimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// The reported arrival in `year`, as UTC; none when the parts make no date.
std::optional<QDateTime> havenArrival(qint64 year, const HavenAIS::Eta &eta)
{
    if (eta.month > 12 || eta.day > 31 || !eta.hour || !eta.minute)
        return std::nullopt;
    const QDate date(int(year), int(eta.month), int(eta.day));
    const QTime time(int(*eta.hour), int(*eta.minute));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QString> havenReported(const HavenAIS::Eta &eta, bool clock24h, const QDateTime &now, const QTimeZone &zone,
                                     const QLocale &locale)
{
    const QDateTime local = now.toTimeZone(zone);
    const int year = local.date().year();
    std::optional<QDateTime> at = havenArrival(year, eta);
    if (!at)
        return std::nullopt;
    // A date half a year off lies in the other year: 2 January seen on 31 December is next
    // year's, 30 December seen on 2 January last year's.
    const qint64 ahead = now.secsTo(*at);
    if (ahead < -kHavenHalfYearSeconds) {
        if (const std::optional<QDateTime> next = havenArrival(year + 1, eta))
            at = next;
    } else if (ahead > kHavenHalfYearSeconds) {
        if (const std::optional<QDateTime> previous = havenArrival(year - 1, eta))
            at = previous;
    }
    if (now.msecsTo(*at) < -kHavenLateSeconds * 1000)
        return std::nullopt;
    const QDateTime shown = at->toTimeZone(zone);
    const QString clock = clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
    const QString format = shown.date() == local.date() ? clock : QStringLiteral("ddd ") + clock;
    return locale.toString(shown, format);
}

std::optional<QString> havenEstimate(double sog, double km)
{
    if (sog <= HavenCard::movingKnots || sog >= HavenCard::unknownSpeedKnots)
        return std::nullopt;
    // 1.33 for a route longer than the straight line; 1.852 km in a nautical mile.
    const std::optional<qint64> minutes = Json::truncatedInt64(km * 1.33 / (sog * 1.852) * 60.0);
    if (!minutes)
        return std::nullopt;
    if (*minutes > 59)
        return QStringLiteral("~%1 h %2").arg(*minutes / 60).arg(*minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("~%1 min").arg(std::max<qint64>(1, *minutes));
}

struct HavenListed {
    QJsonObject ship;
    QList<uint> nameKey; // code points, so a name beyond the BMP sorts by its scalar value
    double km = 0;
};
} // namespace

namespace HavenCard {

std::optional<QString> etaText(const HavenShip &ship, double km, bool port, bool clock24h, const QDateTime &now,
                               const QTimeZone &zone, const QLocale &locale)
{
    if (port && ship.eta && ship.eta->hour && ship.eta->minute && *ship.eta->hour <= 23 && *ship.eta->minute <= 59)
        return havenReported(*ship.eta, clock24h, now, zone, locale);
    return havenEstimate(ship.sog, km);
}

QJsonObject build(const Input &input)
{
    const QDateTime &now = input.now;
    QJsonArray places;
    for (const HavenPlace &place : input.places) {
        const bool hasArea = place.area.size() == 4;
        const double centreLat = hasArea ? (place.area[0] + place.area[1]) / 2 : 0;
        const double centreLon = hasArea ? (place.area[2] + place.area[3]) / 2 : 0;
        const bool port = place.isPort();
        const qint64 minLength = place.minLength.value_or(HavenPlace::standardMinLength);
        QList<HavenListed> alongside;
        QList<HavenListed> arriving;
        for (const HavenShip &ship : input.ships) {
            if (!ship.at || ship.at->msecsTo(now) >= freshSeconds * 1000)
                continue;
            if (port) {
                if (ship.length.value_or(0) < minLength)
                    continue;
            } else {
                if (ship.type && *ship.type != 0 && (*ship.type < 70 || *ship.type > 89))
                    continue;
                if (ship.length && *ship.length < 40)
                    continue;
            }
            const bool inArea = Geo::contains(place.area, ship.lat, ship.lon);
            const bool inApproach = place.approach && Geo::contains(*place.approach, ship.lat, ship.lon);
            if (!inArea && !inApproach)
                continue;
            const double km = Geo::distanceKm(centreLat, centreLon, ship.lat, ship.lon);
            const bool named = std::any_of(place.match.begin(), place.match.end(), [&ship](const QString &word) {
                return !word.isEmpty() && ship.destination.contains(word.toUpper());
            });
            const bool closing = ship.prev && km + 0.05 < Geo::distanceKm(centreLat, centreLon, ship.prev->first, ship.prev->second);

            QJsonObject entry{{QStringLiteral("n"), ship.name.isEmpty() ? QStringLiteral("unnamed") : ship.name},
                              {QStringLiteral("d"), havenOneDecimal(km)},
                              {QStringLiteral("s"), havenOneDecimal(ship.sog)},
                              {QStringLiteral("ago"), ship.at->msecsTo(now) / 1000},
                              {QStringLiteral("dest"), ship.destination}};
            if (ship.length)
                entry.insert(QStringLiteral("l"), *ship.length);
            const bool moving = ship.sog > movingKnots;
            if (!moving) {
                if (!inArea)
                    continue;
                entry.insert(QStringLiteral("st"), QStringLiteral("alongside"));
                alongside.append({entry, ship.name.toUcs4(), km});
            } else if (named || closing) {
                entry.insert(QStringLiteral("st"), QStringLiteral("arriving"));
                if (const std::optional<QString> eta = etaText(ship, km, port, input.clock24h, now, input.zone, input.locale))
                    entry.insert(QStringLiteral("eta"), *eta);
                arriving.append({entry, {}, km});
            }
        }
        std::stable_sort(alongside.begin(), alongside.end(), [](const HavenListed &a, const HavenListed &b) { return a.nameKey < b.nameKey; });
        std::stable_sort(arriving.begin(), arriving.end(), [](const HavenListed &a, const HavenListed &b) { return a.km < b.km; });
        const auto firsts = [](const QList<HavenListed> &list) {
            QJsonArray out;
            for (qsizetype i = 0; i < list.size() && i < listCap; ++i)
                out.append(list.at(i).ship);
            return out;
        };
        places.append(QJsonObject{{QStringLiteral("id"), place.id},
                                  {QStringLiteral("name"), place.name},
                                  {QStringLiteral("kind"), place.kind},
                                  {QStringLiteral("alongside"), firsts(alongside)},
                                  {QStringLiteral("nAlongside"), alongside.size()},
                                  {QStringLiteral("arriving"), firsts(arriving)},
                                  {QStringLiteral("nArriving"), arriving.size()}});
    }
    const bool live = input.connected && input.lastMessage.isValid() && input.lastMessage.msecsTo(now) < liveSeconds * 1000;
    QJsonObject card{{QStringLiteral("hasKey"), input.hasKey},
                     {QStringLiteral("connected"), live},
                     {QStringLiteral("places"), places},
                     {QStringLiteral("at"), now.toMSecsSinceEpoch() / 1000}};
    if (const std::optional<QString> error = input.lastError ? input.lastError : input.placesError)
        card.insert(QStringLiteral("error"), *error);
    return card;
}

} // namespace HavenCard
