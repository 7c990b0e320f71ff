#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The rules behind the Walks page, pure: when the reminders run, when the next walk is due,
// where the free gaps between meetings lie, whether it rains, and which moment to suggest.
// Nothing here reads a file, a clock or a service; "now" and the time zone are arguments.
// Hours are wall-clock hours of a day in `zone`: h:00 of that day, 24 the next day's start,
// so 7 to 22 stays 07:00 to 22:00 on the days the clocks change.
namespace Walks {

// The half-open span [start, end); nothing keeps start before end.
struct Span {
    QDateTime start;
    QDateTime end;
    // Seconds from start to end.
    double length() const { return double(start.msecsTo(end)) / 1000.0; }
    friend bool operator==(const Span &, const Span &) = default;
};

// The rain now, and when that changes (none when the series shows no change).
struct Sky {
    bool wet = false;
    std::optional<QDateTime> until;
    friend bool operator==(const Sky &, const Sky &) = default;
};

// One slot of a rain series: its start and the amount (millimetres per 15 minutes).
struct Slot {
    QDateTime start;
    double amount = 0;
    friend bool operator==(const Slot &, const Slot &) = default;
};
using Rain = QList<Slot>;

// A walk to suggest: where, and whether the rain leaves it dry.
struct Suggestion {
    Span span;
    bool dry = false;
    friend bool operator==(const Suggestion &, const Suggestion &) = default;
};

// The rain test of a suggestion: 15-minute slots, wet from 0.1 mm.
inline constexpr double slotSeconds = 900;
inline constexpr double wetFrom = 0.1;

// `hour` o'clock of `day` in `zone`; any integer, carried into the days before or after.
QDateTime atHour(QDate day, qint64 hour, const QTimeZone &zone);
// The reminder window that starts on the day of `on`: [from:00, to:00), moved a day on
// when it would end at or before its start.
Span window(const QDateTime &on, qint64 from, qint64 to, const QTimeZone &zone);
// When the next walk is due: the window's start for the first walk of a window, else
// `interval` seconds after `lastEnd`; none once the window is over or the next walk would
// fall after it. Before a window that crosses midnight, yesterday's window still counts.
std::optional<QDateTime> due(const std::optional<QDateTime> &lastEnd, double interval, const QDateTime &now, qint64 from, qint64 to,
                             const QTimeZone &zone);
// The gaps of at least `minLength` seconds in [from, to) that no busy span covers, in time
// order; busy spans may overlap and come in any order.
QList<Span> freeGaps(const QList<Span> &busy, const QDateTime &from, const QDateTime &to, double minLength);
// The busy span going on at `now` that ends last (the first of equals).
std::optional<Span> covering(const QDateTime &now, const QList<Span> &busy);
// The rain at `now`; none when no slot covers it.
std::optional<Sky> sky(const Rain &rain, const QDateTime &now, double period, double threshold);
// No wet slot overlaps [from, from + length).
bool isDry(const Rain &rain, const QDateTime &from, double length, double period, double threshold);
// The earliest dry start within 90 minutes of the earliest possible one, trying each gap's
// start and then the quarter hours after it; else the earliest possible start, not dry.
std::optional<Suggestion> suggestion(const QList<Span> &gaps, const Rain &rain, double length, const QDateTime &earliest);
// `hour` lies in the reminder hours.
bool isActive(qint64 hour, qint64 from, qint64 to);
// "45 min", "1 h", "1 h 35 min"; below a minute, and anything not a finite number, "0 min".
QString duration(double seconds);
// The name trimmed and cut to 24 user-perceived characters; "the dog" for none.
QString dogName(const QString &name);

} // namespace Walks
