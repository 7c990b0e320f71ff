#include "views/RelativeTime.h"

#include "foundation/Timing.h"

namespace RelativeTime {

namespace {
struct Unit {
    const char *one;
    const char *many;
    const char *last; // the named form of -1; empty when the unit has none
    const char *next; // of +1
};

constexpr Unit kYear{"year", "years", "last year", "next year"};
constexpr Unit kMonth{"month", "months", "last month", "next month"};
constexpr Unit kWeek{"week", "weeks", "last week", "next week"};
constexpr Unit kDay{"day", "days", "yesterday", "tomorrow"};
constexpr Unit kHour{"hour", "hours", "", ""};
constexpr Unit kMinute{"minute", "minutes", "", ""};
constexpr Unit kSecond{"second", "seconds", "", ""};

QString say(const Unit &unit, qint64 count, bool past)
{
    if (count == 1 && *(past ? unit.last : unit.next))
        return QLatin1String(past ? unit.last : unit.next);
    const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? unit.one : unit.many);
    return past ? amount + QLatin1String(" ago") : QLatin1String("in ") + amount;
}

// Whole steps of `step` from `from` that stay at or before `to`, and where they end.
template<typename Step>
qint64 whole(QDateTime &from, const QDateTime &to, Step step)
{
    qint64 count = 0;
    for (QDateTime next = step(from, 1); next <= to; next = step(from, 1)) {
        from = next;
        ++count;
    }
    return count;
}
} // namespace

QString text(const QDateTime &when, const QDateTime &now)
{
    const bool past = when < now;
    QDateTime from = (past ? when : now).toLocalTime();
    const QDateTime to = (past ? now : when).toLocalTime();
    // Years first, one month at a time past them; far-off moments stop at the years.
    const qint64 years = whole(from, to, [](const QDateTime &t, int n) { return t.addYears(n); });
    if (years > 0)
        return say(kYear, years, past);
    const qint64 months = whole(from, to, [](const QDateTime &t, int n) { return t.addMonths(n); });
    if (months > 0)
        return say(kMonth, months, past);
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 7 * 86400)
        return say(kWeek, seconds / (7 * 86400), past);
    const qint64 days = whole(from, to, [](const QDateTime &t, int n) { return t.addDays(n); });
    if (days > 0)
        return say(kDay, days, past);
    if (seconds >= 3600)
        return say(kHour, seconds / 3600, past);
    if (seconds >= 60)
        return say(kMinute, seconds / 60, past);
    if (seconds >= 1)
        return say(kSecond, seconds, past);
    return QStringLiteral("now");
}

QString text(const QDateTime &when)
{
    return text(when, Timing::now());
}

} // namespace RelativeTime
