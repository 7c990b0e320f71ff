// The live half of the Schiphol page: the aircraft around the airport, fitted to the runway
// ends, the landings and take-offs they make, and the routes of their callsigns.
#include "feeds/schiphol/SchipholFeed.h"

#include "feeds/FeedHttp.h"
#include "feeds/schiphol/SchipholRequests.h"
#include "foundation/Json.h"
#include "foundation/TextCut.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <vector>

namespace {

// The airport reference point and the frame's scale.
constexpr double kAirportLat = 52.3086;
constexpr double kAirportLon = 4.7639;
constexpr double kAirportKmPerLat = 110.574;
constexpr double kAirportKmPerLon = 111.32 * 0.6114082719779586; // times the cosine of the reference latitude
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// Seconds from `from` to `to` (negative when `to` is earlier).
double trafficSeconds(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

double runwayHeadingDifference(double track, double heading)
{
    double d = std::fabs(std::fmod(track - heading, 360.0));
    if (d > 180)
        d = 360 - d;
    return d;
}

struct RunwayOffsets {
    double along;
    double cross;
};

// The frame's view of one runway end, worked out once: its threshold and direction.
struct EndPlace {
    double x = 0;
    double y = 0;
    double sin = 0;
    double cos = 0;
};
struct RunwayPlace {
    double length = 0;
    EndPlace ends[2]; // a, b
};

const std::vector<RunwayPlace> &runwayPlaces()
{
    static const std::vector<RunwayPlace> places = [] {
        std::vector<RunwayPlace> table;
        for (const SchipholFeed::Runway &runway : SchipholFeed::runways()) {
            RunwayPlace place;
            int i = 0;
            for (const SchipholFeed::End *end : {&runway.a, &runway.b}) {
                const auto [x, y] = SchipholFeed::frame(end->lat, end->lon);
                const double h = end->heading * kRadiansPerDegree;
                place.ends[i++] = {x, y, std::sin(h), std::cos(h)};
            }
            place.length = std::hypot(place.ends[1].x - place.ends[0].x, place.ends[1].y - place.ends[0].y);
            table.push_back(place);
        }
        return table;
    }();
    return places;
}

// Where (x, y) lies seen from an end: ahead along its heading, and beside its centre line.
RunwayOffsets runwayOffsets(double x, double y, const EndPlace &end)
{
    const double dx = x - end.x;
    const double dy = y - end.y;
    return {dx * end.sin + dy * end.cos, std::fabs(dx * end.cos - dy * end.sin)};
}

// A number of the answer: finite and within what a 64-bit integer holds, else absent, so
// nothing the card makes of it can overflow.
std::optional<double> aircraftNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!Json::truncatedInt64(number))
        return std::nullopt;
    return number;
}

std::optional<QString> aircraftText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return TextCut::first(value.toString(), SchipholFeed::maxText);
}

// Blanks and tabs cut from both ends; line breaks stay.
QString callsignTrim(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool routableCallsign(const QString &callsign)
{
    if (callsign.size() < 3 || callsign.size() > 8)
        return false;
    return std::all_of(callsign.begin(), callsign.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The town of an origin or destination object.
std::optional<QString> routeTown(const QJsonValue &place)
{
    const QJsonObject object = place.toObject();
    const QJsonValue municipality = object.value(QLatin1String("municipality"));
    if (municipality.isString() && !municipality.toString().isEmpty())
        return TextCut::first(municipality.toString(), SchipholFeed::maxText);
    return aircraftText(object.value(QLatin1String("name")));
}

} // namespace

const QList<SchipholFeed::Runway> &SchipholFeed::runways()
{
    static const QList<Runway> table{
        {QStringLiteral("Polderbaan"), {QStringLiteral("18R"), 52.3627, 4.71193, 183}, {QStringLiteral("36L"), 52.3286, 4.70884, 3}},
        {QStringLiteral("Kaagbaan"), {QStringLiteral("06"), 52.2879, 4.73402, 58}, {QStringLiteral("24"), 52.3046, 4.77752, 238}},
        {QStringLiteral("Buitenveldertbaan"), {QStringLiteral("09"), 52.3166, 4.74635, 87}, {QStringLiteral("27"), 52.3184, 4.79689, 267}},
        {QStringLiteral("Aalsmeerbaan"), {QStringLiteral("18L"), 52.3213, 4.77996, 183}, {QStringLiteral("36R"), 52.2908, 4.77735, 3}},
        {QStringLiteral("Zwanenburgbaan"), {QStringLiteral("18C"), 52.3314, 4.74003, 183}, {QStringLiteral("36C"), 52.3018, 4.7375, 3}},
        {QStringLiteral("Oostbaan"), {QStringLiteral("04"), 52.3004, 4.78348, 41}, {QStringLiteral("22"), 52.314, 4.80302, 221}},
    };
    return table;
}

int SchipholFeed::tableOrder(const QString &endId)
{
    const QList<Runway> &table = runways();
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].a.id == endId)
            return 2 * i;
        if (table[i].b.id == endId)
            return 2 * i + 1;
    }
    return int(2 * table.size());
}

std::pair<double, double> SchipholFeed::frame(double lat, double lon)
{
    return {(lon - kAirportLon) * kAirportKmPerLon, (lat - kAirportLat) * kAirportKmPerLat};
}

std::optional<SchipholFeed::Fit> SchipholFeed::classify(double x, double y, std::optional<double> track, double height,
                                                        std::optional<double> rate, std::optional<bool> climbing)
{
    if (!track)
        return std::nullopt;
    const bool climbsFast = rate && *rate > 300;
    const bool climbs = climbing.value_or(false);
    std::optional<Fit> best;
    const auto offer = [&best](Fit fit) {
        if (!best || fit.score < best->score)
            best = std::move(fit);
    };
    const QList<Runway> &table = runways();
    for (qsizetype r = 0; r < table.size(); ++r) {
        const Runway &runway = table[r];
        const RunwayPlace &place = runwayPlaces()[r];
        const double length = place.length;
        for (int side = 0; side < 2; ++side) {
            const End *end = side == 0 ? &runway.a : &runway.b;
            const double d = runwayHeadingDifference(*track, end->heading);
            if (d > 25)
                continue;
            const auto [s, c] = runwayOffsets(x, y, place.ends[side]);
            if (s >= -25 && s <= 0.5 && height <= 3500 && !(height > 230 * std::fabs(s) + 500 || climbsFast || climbs)) {
                const double t = 0.07 * std::fabs(s) + 0.5;
                if (c <= t)
                    offer({*end, runway, Phase::arriving, d / 25 + c / t, -s});
                continue;
            }
            const double past = std::max(s - 0.4 * length, 0.0);
            const bool vertical = rate ? *rate >= 300 : climbs;
            if (s < 0.4 * length || s > length + 20 || height > 6000 || height > 1000 + 500 * past || !vertical)
                continue;
            const double t = 0.6 + 0.1 * std::max(s - length, 0.0);
            if (c <= t)
                offer({*end, runway, Phase::departing, d / 25 + c / t, s - length});
        }
    }
    return best;
}

void SchipholFeed::ingest(const QList<QJsonObject> &aircraft)
{
    // In UTC: comparing and subtracting times of one zone needs no zone arithmetic.
    const QDateTime now = Timing::now().toUTC();
    QSet<QString> seen;
    for (const QJsonObject &d : aircraft) {
        const QJsonValue hexValue = d.value(QLatin1String("hex"));
        const std::optional<double> lat = aircraftNumber(d.value(QLatin1String("lat")));
        const std::optional<double> lon = aircraftNumber(d.value(QLatin1String("lon")));
        if (!hexValue.isString() || !lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
            continue;
        const std::optional<double> seenPos = aircraftNumber(d.value(QLatin1String("seen_pos")));
        if (seenPos && *seenPos > 30)
            continue;
        const QString hex = hexValue.toString().left(maxText);
        const auto known = m_planes.constFind(hex);
        if (known == m_planes.cend() && m_planes.size() >= maxPlanes)
            continue;
        seen.insert(hex);
        Plane old;
        if (known != m_planes.cend()) {
            old = *known;
        } else {
            old.seen = now;
        }
        Plane p = old;

        if (const std::optional<QString> flight = aircraftText(d.value(QLatin1String("flight"))))
            p.callsign = callsignTrim(*flight);
        if (const std::optional<QString> type = aircraftText(d.value(QLatin1String("t"))))
            p.type = *type;
        if (const std::optional<QString> reg = aircraftText(d.value(QLatin1String("r"))))
            p.reg = *reg;
        p.lat = *lat;
        p.lon = *lon;

        if (const std::optional<double> track = aircraftNumber(d.value(QLatin1String("track"))))
            p.track = track;
        else if (const std::optional<double> heading = aircraftNumber(d.value(QLatin1String("true_heading"))))
            p.track = heading;

        const QJsonValue baro = d.value(QLatin1String("alt_baro"));
        const bool onGround = baro.isString() && baro.toString() == u"ground";
        p.ground = onGround;
        if (onGround)
            p.height = 0;
        else if (const std::optional<double> geometric = aircraftNumber(d.value(QLatin1String("alt_geom"))))
            p.height = *geometric - 140;
        else if (const std::optional<double> barometric = aircraftNumber(baro))
            p.height = *barometric;

        p.gs = aircraftNumber(d.value(QLatin1String("gs"))).value_or(0);
        p.rate = aircraftNumber(d.value(QLatin1String("baro_rate")));
        if (!p.rate)
            p.rate = aircraftNumber(d.value(QLatin1String("geom_rate")));

        std::optional<bool> climbing;
        const double since = trafficSeconds(old.seen, now);
        if (old.seen < now && since < 90 && !onGround && !old.ground)
            climbing = p.height > old.height + 50;

        p.seen = now;
        p.phase.reset();
        p.end.reset();
        const auto [x, y] = frame(p.lat, p.lon);

        if (onGround) {
            if (p.gs >= 40 && p.track) {
                const QList<Runway> &table = runways();
                for (qsizetype r = 0; r < table.size(); ++r) {
                    const Runway &runway = table[r];
                    const double length = runwayPlaces()[r].length;
                    for (int side = 0; side < 2; ++side) {
                        const End *end = side == 0 ? &runway.a : &runway.b;
                        const auto [s, c] = runwayOffsets(x, y, runwayPlaces()[r].ends[side]);
                        if (runwayHeadingDifference(*p.track, end->heading) >= 15 || c >= 0.12 || s <= -0.2 || s >= length + 0.2)
                            continue;
                        if (old.phase == Phase::arriving && old.end == end->id) {
                            p.phase = Phase::arriving;
                            p.end = end->id;
                        } else if (p.gs > old.gs + 5) {
                            p.phase = Phase::departing;
                            p.end = end->id;
                            record(hex, p, Phase::departing, end->id, runway.name, now);
                        }
                    }
                }
            }
        } else if (const std::optional<Fit> fit = classify(x, y, p.track, p.height, p.rate, climbing)) {
            p.phase = fit->phase;
            p.end = fit->end.id;
            record(hex, p, fit->phase, fit->end.id, fit->runway.name, now);
        }
        m_planes.insert(hex, p);
    }

    for (auto it = m_planes.begin(); it != m_planes.end();)
        it = seen.contains(it.key()) || trafficSeconds(it->seen, now) < 60 ? std::next(it) : m_planes.erase(it);
    m_movements.removeIf([&now](const Movement &movement) { return trafficSeconds(movement.at, now) > 3600; });
    m_aircraftCount = m_planes.size();
}

void SchipholFeed::record(const QString &hex, const Plane &plane, Phase phase, const QString &end, const QString &runway,
                          const QDateTime &at)
{
    bool landedLately = false;
    // Newest first: the list is in time order, so the scan ends at the first one too old.
    for (auto it = m_movements.crbegin(); it != m_movements.crend(); ++it) {
        const Movement &movement = *it;
        const double ago = trafficSeconds(movement.at, at);
        if (ago >= 1800)
            break;
        if (movement.hex != hex)
            continue;
        if (movement.phase == phase)
            return; // this landing or take-off is known
        if (movement.phase == Phase::arriving && ago < 900)
            landedLately = true;
    }
    if (phase == Phase::departing && landedLately)
        return; // an aircraft that landed within 15 minutes is not taking off
    m_movements.append({hex, plane.callsign, plane.type, phase, end, runway, at});
    if (!plane.callsign.isEmpty() && !m_routes.contains(plane.callsign) && !m_routeQueue.contains(plane.callsign))
        m_routeQueue.append(plane.callsign);
}

QCoro::Task<> SchipholFeed::pollTraffic(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const QUrl url = SchipholRequests::aircraftUrl(aircraftBase());
    if (!url.isValid())
        co_return;
    FeedHttp::Reply reply;
    try {
        auto sending = m_http->send(SchipholRequests::plain(url, aircraftCap), cancel);
        reply = co_await std::move(sending);
    } catch (const CancelledError &) {
        co_return;
    } catch (const HttpTransportError &error) {
        if (!self)
            co_return;
        m_trafficError = aircraftLabel + QStringLiteral(": ") + error.text();
        announce();
        co_return;
    }
    if (!self || cancel.isCancelled())
        co_return;
    if (reply.status != 200) {
        m_trafficError = aircraftLabel + QStringLiteral(" answered ") + QString::number(reply.status);
        announce();
        co_return;
    }
    const std::optional<QList<QJsonObject>> list = reply.cut ? std::nullopt : SchipholRequests::aircraftList(reply.body);
    if (!list) {
        m_trafficError = aircraftLabel + QStringLiteral(" sent something unexpected");
        announce();
        co_return;
    }
    const QDateTime now = Timing::now().toUTC();
    if (!m_lastFetch.isValid() || trafficSeconds(m_lastFetch, now) > 120)
        m_movementsSince = now;
    ingest(*list);
    m_trafficError.reset();
    m_lastFetch = Timing::now().toUTC();
    announce();
}

QCoro::Task<> SchipholFeed::resolveRoutes(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const QDateTime now = Timing::now().toUTC();
    for (auto it = m_routes.begin(); it != m_routes.end();)
        it = trafficSeconds(it->at, now) >= 86400 ? m_routes.erase(it) : std::next(it);

    const QStringList batch = m_routeQueue.first(std::min<qsizetype>(3, m_routeQueue.size()));
    for (const QString &callsign : batch) {
        m_routeQueue.removeAll(callsign);
        if (!routableCallsign(callsign))
            continue;
        const QUrl url = SchipholRequests::routeUrl(routesBase(), callsign);
        if (!url.isValid())
            continue;
        FeedHttp::Reply reply;
        try {
            auto sending = m_http->send(SchipholRequests::plain(url, otherCap), cancel);
            reply = co_await std::move(sending);
        } catch (const CancelledError &) {
            co_return;
        } catch (const HttpTransportError &) {
            if (self)
                m_routeQueue.append(callsign);
            co_return;
        }
        if (!self || cancel.isCancelled())
            co_return;
        if (reply.status != 200 && reply.status != 404) {
            m_routeQueue.append(callsign);
            co_return;
        }
        Route route;
        route.at = Timing::now().toUTC();
        const std::optional<QJsonValue> body = reply.cut ? std::nullopt : Json::parseValue(reply.body);
        const QJsonValue flightroute = body ? body->toObject().value(QLatin1String("response")).toObject().value(QLatin1String("flightroute"))
                                            : QJsonValue();
        if (flightroute.isObject()) {
            const QJsonObject found = flightroute.toObject();
            route.flight = aircraftText(found.value(QLatin1String("callsign_iata")));
            route.from = routeTown(found.value(QLatin1String("origin")));
            route.to = routeTown(found.value(QLatin1String("destination")));
        }
        m_routes.insert(callsign, route);
        announce();
    }
}
