#pragma once

#include "feeds/haven/HavenPlace.h"
#include "feeds/haven/HavenShip.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <optional>

// The Haven page's card: for every place the ships lying alongside (in name order) and the
// ships on their way (nearest first), each list cut to 16 while the counts stay whole, with
// an arrival text for those on their way. Pure: it reads what it is given and keeps nothing.
namespace HavenCard {

struct Input {
    const QList<HavenPlace> &places;
    const HavenShip::Table &ships;
    bool connected = false;   // the stream's own flag
    QDateTime lastMessage;    // its last delivery
    std::optional<QString> lastError;
    std::optional<QString> placesError;
    bool hasKey = false;
    bool clock24h = true;
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone(); // where "today" and the shown times are
    QLocale locale;
};

inline constexpr int listCap = 16;
// Positions older than this are left off the page, in seconds.
inline constexpr qint64 freshSeconds = 5400;
// The stream counts as connected this long after its last delivery, in seconds.
inline constexpr qint64 liveSeconds = 60;
// A ship moving faster than this, in knots, is under way.
inline constexpr double movingKnots = 0.5;
// AIS's "speed not available" (102.3) and everything from just below it: no estimate.
inline constexpr double unknownSpeedKnots = 102.2;

QJsonObject build(const Input &input);

// The arrival text of a ship on its way, `km` from the place: for a port its own reported
// arrival, else (or when that is unusable) a travel-time estimate; none when neither works.
std::optional<QString> etaText(const HavenShip &ship, double km, bool port, bool clock24h, const QDateTime &now,
                               const QTimeZone &zone, const QLocale &locale);

} // namespace HavenCard
