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

// A ship a place lists, before the lists are cut: only the first 16 of each become JSON.
struct HavenListed {
    const HavenShip *ship = nullptr;
    double km = 0;
};

// Code-point order: UTF-16 units order the same except a surrogate against U+E000…U+FFFF.
bool havenNameBefore(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const bool xHigh = x >= 0xD800 && x <= 0xDFFF;
        const bool yHigh = y >= 0xD800 && y <= 0xDFFF;
        if (xHigh != yHigh && (x >= 0xE000 || y >= 0xE000))
            return yHigh; // the surrogate stands for a code point above every BMP one
        return x < y;
    }
    return a.size() < b.size();
}

QJsonObject havenEntry(const HavenShip &ship, double km, const QDateTime &now)
{
    QJsonObject entry{{QStringLiteral("n"), ship.name.isEmpty() ? QStringLiteral("unnamed") : ship.name},
                      {QStringLiteral("d"), havenOneDecimal(km)},
                      {QStringLiteral("s"), havenOneDecimal(ship.sog)},
                      {QStringLiteral("ago"), ship.at->msecsTo(now) / 1000},
                      {QStringLiteral("dest"), ship.destination}};
    if (ship.length)
        entry.insert(QStringLiteral("l"), *ship.length);
    return entry;
}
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
    const qint64 nowMs = now.toMSecsSinceEpoch();

    // One walk over the table for all places (the table is the larger by far); each place
    // keeps the order of the walk, so the stable sorts below give the same lists as a walk
    // per place.
    struct Place {
        const HavenPlace *place = nullptr;
        double centreLat = 0;
        double centreLon = 0;
        bool port = false;
        qint64 minLength = 0;
        QStringList words;
        QList<HavenListed> alongside;
        QList<HavenListed> arriving;
    };
    QList<Place> visits;
    for (const HavenPlace &place : input.places) {
        Place visit;
        visit.place = &place;
        if (place.area.size() == 4) {
            visit.centreLat = (place.area[0] + place.area[1]) / 2;
            visit.centreLon = (place.area[2] + place.area[3]) / 2;
        }
        visit.port = place.isPort();
        visit.minLength = place.minLength.value_or(HavenPlace::standardMinLength);
        for (const QString &word : place.match) {
            if (!word.isEmpty())
                visit.words.append(word.toUpper());
        }
        visits.append(visit);
    }

    for (const HavenShip &ship : input.ships) {
        if (!ship.at || nowMs - ship.at->toMSecsSinceEpoch() >= freshSeconds * 1000)
            continue;
        const bool cargo = !ship.type || *ship.type == 0 || (*ship.type >= 70 && *ship.type <= 89);
        for (Place &visit : visits) {
            if (visit.port ? ship.length.value_or(0) < visit.minLength : (!cargo || (ship.length && *ship.length < 40)))
                continue;
            const HavenPlace &place = *visit.place;
            const bool inArea = Geo::contains(place.area, ship.lat, ship.lon);
            if (!inArea && !(place.approach && Geo::contains(*place.approach, ship.lat, ship.lon)))
                continue;
            const double km = Geo::distanceKm(visit.centreLat, visit.centreLon, ship.lat, ship.lon);
            if (ship.sog <= movingKnots) {
                if (inArea)
                    visit.alongside.append({&ship, km});
                continue;
            }
            const bool named = std::any_of(visit.words.begin(), visit.words.end(),
                                           [&ship](const QString &word) { return ship.destination.contains(word); });
            if (named || (ship.prev && km + 0.05 < Geo::distanceKm(visit.centreLat, visit.centreLon, ship.prev->first, ship.prev->second)))
                visit.arriving.append({&ship, km});
        }
    }

    QJsonArray places;
    for (Place &visit : visits) {
        std::stable_sort(visit.alongside.begin(), visit.alongside.end(),
                         [](const HavenListed &a, const HavenListed &b) { return havenNameBefore(a.ship->name, b.ship->name); });
        std::stable_sort(visit.arriving.begin(), visit.arriving.end(), [](const HavenListed &a, const HavenListed &b) { return a.km < b.km; });
        QJsonArray alongsideShown;
        for (qsizetype i = 0; i < visit.alongside.size() && i < listCap; ++i) {
            QJsonObject entry = havenEntry(*visit.alongside.at(i).ship, visit.alongside.at(i).km, now);
            entry.insert(QStringLiteral("st"), QStringLiteral("alongside"));
            alongsideShown.append(entry);
        }
        QJsonArray arrivingShown;
        for (qsizetype i = 0; i < visit.arriving.size() && i < listCap; ++i) {
            const HavenListed &listed = visit.arriving.at(i);
            QJsonObject entry = havenEntry(*listed.ship, listed.km, now);
            entry.insert(QStringLiteral("st"), QStringLiteral("arriving"));
            if (const std::optional<QString> eta = etaText(*listed.ship, listed.km, visit.port, input.clock24h, now, input.zone, input.locale))
                entry.insert(QStringLiteral("eta"), *eta);
            arrivingShown.append(entry);
        }
        const HavenPlace &place = *visit.place;
        places.append(QJsonObject{{QStringLiteral("id"), place.id},
                                  {QStringLiteral("name"), place.name},
                                  {QStringLiteral("kind"), place.kind},
                                  {QStringLiteral("alongside"), alongsideShown},
                                  {QStringLiteral("nAlongside"), visit.alongside.size()},
                                  {QStringLiteral("arriving"), arrivingShown},
                                  {QStringLiteral("nArriving"), visit.arriving.size()}});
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
