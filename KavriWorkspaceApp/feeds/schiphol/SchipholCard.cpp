// The Schiphol page's card, as the companion app reads it: keys, kinds, units and list
// orders are the app's contract.
#include "feeds/schiphol/SchipholFeed.h"

#include "core/AppSettings.h"
#include "feeds/schiphol/SchipholPage.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

using CardPhase = SchipholFeed::Phase;

// Whole seconds from `from` to `to`, cut toward zero.
qint64 cardSeconds(const QDateTime &from, const QDateTime &to)
{
    return from.msecsTo(to) / 1000;
}

QJsonObject runwayEndObject(const SchipholFeed::End &end)
{
    const auto [x, y] = SchipholFeed::frame(end.lat, end.lon);
    return {{QStringLiteral("id"), end.id}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

double cardTwoDecimals(double value)
{
    return std::round(value * 100) / 100; // halves away from zero
}

QString endRunwayName(const QString &endId)
{
    for (const SchipholFeed::Runway &runway : SchipholFeed::runways()) {
        if (runway.a.id == endId || runway.b.id == endId)
            return runway.name;
    }
    return QString();
}

// The aircraft objects of one card by their shape (state, runway end, track or not), each
// made once with every key it has; only the per-aircraft values change between copies.
class AircraftShapes
{
public:
    const QJsonObject &of(const char *state, const std::optional<QString> &end, bool track)
    {
        for (const Shape &shape : m_shapes) {
            if (shape.state == state && shape.track == track && shape.end == end)
                return shape.object;
        }
        // Keys in their sorted order: each goes on at the end, nothing moves.
        QJsonObject object;
        object.insert(QLatin1StringView("cs"), QString());
        object.insert(QLatin1StringView("h"), 0);
        if (end)
            object.insert(QLatin1StringView("rwy"), *end);
        object.insert(QLatin1StringView("st"), QLatin1StringView(state));
        if (track)
            object.insert(QLatin1StringView("trk"), 0);
        object.insert(QLatin1StringView("x"), 0.0);
        object.insert(QLatin1StringView("y"), 0.0);
        m_shapes.push_back({state, end, track, object});
        return m_shapes.back().object;
    }

private:
    struct Shape {
        const char *state; // one of the four literals
        std::optional<QString> end;
        bool track;
        QJsonObject object;
    };
    std::deque<Shape> m_shapes; // references stay valid as it grows
};

// What the card is built from, read once.
struct CardBuilding {
    const SchipholFeed &feed;
    QDateTime now;
    bool clock24h;

    QJsonArray inUse(CardPhase phase) const
    {
        QHash<QString, qint64> counts;
        QHash<QString, QDateTime> last;
        for (const SchipholFeed::Movement &movement : feed.movements()) {
            if (movement.phase != phase || movement.at.msecsTo(now) >= 1200 * 1000)
                continue;
            counts[movement.end] += 1;
            QDateTime &latest = last[movement.end];
            if (!latest.isValid() || movement.at > latest)
                latest = movement.at;
        }
        QHash<QString, qint64> live;
        for (const SchipholFeed::Plane &plane : feed.planes()) {
            if (plane.phase != phase || !plane.end)
                continue;
            if (!counts.contains(*plane.end))
                counts.insert(*plane.end, 0);
            last[*plane.end] = now;
            live[*plane.end] += 1;
        }
        QStringList ends = counts.keys();
        // Busiest first, then the one used last, then table order, so equal ends never swap.
        std::sort(ends.begin(), ends.end(), [&](const QString &a, const QString &b) {
            if (counts[a] != counts[b])
                return counts[a] > counts[b];
            if (last[a] != last[b])
                return last[a] > last[b];
            const int orderA = SchipholFeed::tableOrder(a);
            const int orderB = SchipholFeed::tableOrder(b);
            return orderA != orderB ? orderA < orderB : a < b;
        });
        QJsonArray list;
        for (const QString &end : std::as_const(ends)) {
            list.append(QJsonObject{{QStringLiteral("rwy"), end},
                                    {QStringLiteral("name"), endRunwayName(end)},
                                    {QStringLiteral("n"), counts.value(end)},
                                    {QStringLiteral("now"), live.value(end)}});
        }
        return list;
    }

    QJsonArray recent(CardPhase phase) const
    {
        QList<const SchipholFeed::Movement *> ofPhase;
        for (const SchipholFeed::Movement &movement : feed.movements()) {
            if (movement.phase == phase)
                ofPhase.append(&movement);
        }
        QJsonArray list;
        for (qsizetype i = ofPhase.size() - 1; i >= 0 && i >= ofPhase.size() - 6; --i) {
            const SchipholFeed::Movement &movement = *ofPhase[i];
            const auto route = feed.routes().constFind(movement.callsign);
            const bool known = route != feed.routes().cend();
            QJsonObject object{{QStringLiteral("cs"), movement.callsign},
                               {QStringLiteral("f"), known && route->flight ? *route->flight : movement.callsign},
                               {QStringLiteral("rwy"), movement.end},
                               {QStringLiteral("ago"), cardSeconds(movement.at, now)},
                               {QStringLiteral("type"), movement.type}};
            const std::optional<QString> place = phase == CardPhase::arriving ? (known ? route->from : std::nullopt)
                                                                           : (known ? route->to : std::nullopt);
            if (place)
                object.insert(QStringLiteral("place"), *place);
            const auto plane = feed.planes().constFind(movement.hex);
            if (plane != feed.planes().cend() && plane->phase == phase)
                object.insert(QStringLiteral("live"), true);
            list.append(object);
        }
        return list;
    }

    QJsonArray aircraft() const
    {
        QJsonArray list;
        AircraftShapes shapes;
        for (const SchipholFeed::Plane &plane : feed.planes()) {
            const auto [x, y] = SchipholFeed::frame(plane.lat, plane.lon);
            if (std::fabs(x) >= 30 || std::fabs(y) >= 30)
                continue;
            const char *state = plane.phase ? (*plane.phase == CardPhase::arriving ? "arr" : "dep") : plane.ground ? "gnd" : "air";
            const std::optional<qint64> track = plane.track ? Json::truncatedInt64(*plane.track) : std::nullopt;
            // A copy of the shape's object shares its keys and texts; setting the values of
            // keys it already has copies it once, in one piece, instead of growing it key by key.
            QJsonObject object = shapes.of(state, plane.end, track.has_value());
            object.insert(QLatin1StringView("cs"), plane.callsign);
            object.insert(QLatin1StringView("h"), Json::truncatedInt64(plane.height).value_or(0));
            if (track)
                object.insert(QLatin1StringView("trk"), *track);
            object.insert(QLatin1StringView("x"), cardTwoDecimals(x));
            object.insert(QLatin1StringView("y"), cardTwoDecimals(y));
            list.append(object);
        }
        return list;
    }

    // Flight number to "Landing 18R" or "Taking off 24", for the aircraft fitted now.
    QHash<QString, QString> liveRunways() const
    {
        QHash<QString, QString> texts;
        for (const SchipholFeed::Plane &plane : feed.planes()) {
            if (!plane.phase || !plane.end)
                continue;
            const auto route = feed.routes().constFind(plane.callsign);
            if (route == feed.routes().cend() || !route->flight)
                continue;
            texts.insert(*route->flight, (*plane.phase == CardPhase::arriving ? QStringLiteral("Landing ") : QStringLiteral("Taking off ")) + *plane.end);
        }
        return texts;
    }

    QJsonArray board(const QList<SchipholFeed::Flight> &flights, bool arrival, const QHash<QString, QString> &live) const
    {
        QJsonArray rows;
        for (const SchipholFeed::Flight &flight : flights) {
            const auto runway = live.constFind(flight.name);
            QJsonObject row{{QStringLiteral("f"), flight.name},
                            {QStringLiteral("t"), SchipholFeed::clock(flight.sched, clock24h)},
                            {QStringLiteral("place"), feed.places().value(flight.place, flight.place)},
                            {QStringLiteral("iata"), flight.place},
                            {QStringLiteral("st"), runway != live.cend() ? *runway : SchipholFeed::status(flight.states, arrival)},
                            {QStringLiteral("x"), flight.cancelled}};
            if (flight.est) {
                const qint64 late = flight.sched.secsTo(*flight.est);
                if (std::abs(late) >= 300) {
                    row.insert(QStringLiteral("est"), SchipholFeed::clock(*flight.est, clock24h));
                    row.insert(QStringLiteral("late"), late >= 900);
                }
            }
            if (runway != live.cend())
                row.insert(QStringLiteral("live"), true);
            if (!arrival && flight.gate)
                row.insert(QStringLiteral("gate"), *flight.gate);
            rows.append(row);
        }
        return rows;
    }
};

} // namespace

QJsonObject SchipholFeed::snapshot() const
{
    return snapshot(m_context.setting(&AppSettings::clock24h, true));
}

QJsonObject SchipholFeed::snapshot(bool clock24h) const
{
    const CardBuilding building{*this, Timing::now().toUTC(), clock24h};
    const QDateTime &now = building.now;

    qint64 arr15 = 0;
    qint64 dep15 = 0;
    for (const Movement &movement : m_movements) {
        if (movement.at.msecsTo(now) >= 900 * 1000)
            continue;
        (movement.phase == CardPhase::arriving ? arr15 : dep15) += 1;
    }
    // The runway table never changes: made once, shared by every card.
    static const QJsonArray runwayList = [] {
        QJsonArray list;
        for (const Runway &runway : runways())
            list.append(QJsonObject{{QStringLiteral("name"), runway.name}, {QStringLiteral("a"), runwayEndObject(runway.a)}, {QStringLiteral("b"), runwayEndObject(runway.b)}});
        return list;
    }();

    QJsonObject card{
        {QStringLiteral("at"), now.toSecsSinceEpoch()},
        {QStringLiteral("age"), m_lastFetch.isValid() ? cardSeconds(m_lastFetch, now) : qint64(-1)},
        {QStringLiteral("runways"), runwayList},
        {QStringLiteral("landing"), building.inUse(CardPhase::arriving)},
        {QStringLiteral("takeoff"), building.inUse(CardPhase::departing)},
        {QStringLiteral("arr15"), arr15},
        {QStringLiteral("dep15"), dep15},
        {QStringLiteral("watching"), m_movementsSince.isValid() ? std::min<qint64>(cardSeconds(m_movementsSince, now), 900) : qint64(0)},
        {QStringLiteral("aircraft"), building.aircraft()},
        {QStringLiteral("recentArr"), building.recent(CardPhase::arriving)},
        {QStringLiteral("recentDep"), building.recent(CardPhase::departing)},
        {QStringLiteral("hasKey"), hasCredentials()},
    };
    if (m_trafficError)
        card.insert(QStringLiteral("error"), *m_trafficError);
    if (hasCredentials()) {
        const QHash<QString, QString> live = building.liveRunways();
        card.insert(QStringLiteral("arrivals"), building.board(m_arrivals, true, live));
        card.insert(QStringLiteral("departures"), building.board(m_departures, false, live));
        if (m_boardError)
            card.insert(QStringLiteral("boardError"), *m_boardError);
        if (m_boardAt.isValid())
            card.insert(QStringLiteral("boardAge"), cardSeconds(m_boardAt, now));
    }
    return card;
}

std::optional<Feed::HomeLine> SchipholFeed::homeLine() const
{
    return SchipholPage::homeLine(snapshot());
}
