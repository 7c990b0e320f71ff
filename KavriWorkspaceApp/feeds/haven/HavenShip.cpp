#include "feeds/haven/HavenShip.h"

#include <cmath>

void HavenShip::ingest(Table &ships, const HavenAIS &record, qint64 messages, const QDateTime &now)
{
    HavenShip ship = ships.value(record.mmsi, HavenShip{});
    ship.seen = now;
    if (record.name)
        ship.name = *record.name;
    if (record.isStatic) {
        if (record.type)
            ship.type = record.type;
        if (record.length)
            ship.length = record.length;
        if (record.destination)
            ship.destination = *record.destination;
        if (record.eta)
            ship.eta = record.eta;
    } else if (record.lat && record.lon) {
        if (ship.at && std::abs(ship.lat - *record.lat) + std::abs(ship.lon - *record.lon) > moveDegrees)
            ship.prev = std::pair{ship.lat, ship.lon};
        ship.lat = *record.lat;
        ship.lon = *record.lon;
        ship.sog = record.sog.value_or(0);
        ship.at = now;
    }
    ships.insert(record.mmsi, ship);

    if (messages % pruneEvery == 0) {
        for (auto it = ships.begin(); it != ships.end();) {
            if (it->seen.msecsTo(now) >= forgetSeconds * 1000)
                it = ships.erase(it);
            else
                ++it;
        }
    }
}
