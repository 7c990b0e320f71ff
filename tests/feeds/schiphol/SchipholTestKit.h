#pragma once

#include "feeds/schiphol/SchipholFeed.h"

#include <QJsonObject>

#include <cmath>
#include <utility>

// Places and aircraft for the Schiphol tests, made in the airport frame.
namespace SchipholTestKit {

inline std::pair<double, double> latLon(double x, double y)
{
    return {y / 110.574 + 52.3086, x / (111.32 * 0.6114082719779586) + 4.7639};
}

inline const SchipholFeed::End &end(const QString &id)
{
    for (const SchipholFeed::Runway &runway : SchipholFeed::runways()) {
        if (runway.a.id == id)
            return runway.a;
        if (runway.b.id == id)
            return runway.b;
    }
    qFatal("no runway end %s", qPrintable(id));
}

inline const SchipholFeed::Runway &runwayOf(const QString &id)
{
    for (const SchipholFeed::Runway &runway : SchipholFeed::runways()) {
        if (runway.a.id == id || runway.b.id == id)
            return runway;
    }
    qFatal("no runway end %s", qPrintable(id));
}

inline double runwayLength(const SchipholFeed::Runway &runway)
{
    const auto [ax, ay] = SchipholFeed::frame(runway.a.lat, runway.a.lon);
    const auto [bx, by] = SchipholFeed::frame(runway.b.lat, runway.b.lon);
    return std::hypot(bx - ax, by - ay);
}

// The point `along` km ahead of the end's threshold in its direction and `beside` km to
// the right of its centre line, in the frame.
inline std::pair<double, double> fromEnd(const QString &id, double along, double beside = 0)
{
    const SchipholFeed::End &e = end(id);
    const auto [ex, ey] = SchipholFeed::frame(e.lat, e.lon);
    const double h = e.heading * 3.14159265358979323846 / 180.0;
    return {ex + along * std::sin(h) + beside * std::cos(h), ey + along * std::cos(h) - beside * std::sin(h)};
}

// One aircraft of an answer at that point; `more` adds or replaces members.
inline QJsonObject aircraftAt(const QString &hex, std::pair<double, double> xy, const QJsonObject &more = {})
{
    const auto [lat, lon] = latLon(xy.first, xy.second);
    QJsonObject object{{QStringLiteral("hex"), hex}, {QStringLiteral("lat"), lat}, {QStringLiteral("lon"), lon}};
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace SchipholTestKit
