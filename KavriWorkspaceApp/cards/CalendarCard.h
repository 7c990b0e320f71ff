#pragma once

#include "cards/CalEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The calendar card: the next event large (time, how soon, title) and up to two more as
// rows; or the card asking for calendar access, or "No events".
namespace CalendarCard {

// The S x S card bitmap, or nothing for a side of 0 or less or above the kit's maximum.
// Events are drawn in the order given; only the first three.
std::optional<QByteArray> render(const QList<CalEvent> &events, CalAuth auth, int size, bool clock24h);

// "All day", or the start as "HH:mm" (24-hour) or "h:mm a" in the user's locale.
QString timeString(const CalEvent &event, bool clock24h);
// How soon the event starts, from the clock's now: "today" (all day), "now" (running),
// empty (over), "in N min" below an hour, "in N hr" from then on.
QString relativeHint(const CalEvent &event);

} // namespace CalendarCard
