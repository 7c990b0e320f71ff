#include "feeds/walk/Walks.h"

#include "foundation/TextCut.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLookAhead = 5400; // how far past the earliest start a suggestion may lie

QDateTime plusSeconds(const QDateTime &at, double seconds)
{
    return at.addMSecs(qint64(std::llround(seconds * 1000)));
}

qint64 floorDiv(qint64 value, qint64 by)
{
    const qint64 quotient = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? quotient - 1 : quotient;
}

bool wetOverlap(const Walks::Rain &rain, const QDateTime &from, double length, double period, double threshold)
{
    const QDateTime end = plusSeconds(from, length);
    return std::any_of(rain.begin(), rain.end(), [&](const Walks::Slot &slot) {
        return slot.amount >= threshold && slot.start < end && plusSeconds(slot.start, period) > from;
    });
}
} // namespace

namespace Walks {

QDateTime atHour(QDate day, qint64 hour, const QTimeZone &zone)
{
    const qint64 days = floorDiv(hour, 24);
    const int rest = int(hour - days * 24);
    const QDate date = day.addDays(days);
    if (!date.isValid())
        return day.startOfDay(zone);
    if (rest == 0)
        return date.startOfDay(zone);
    const QDateTime at(date, QTime(rest, 0), zone);
    return at.isValid() ? at : date.startOfDay(zone).addSecs(qint64(rest) * 3600);
}

Span window(const QDateTime &on, qint64 from, qint64 to, const QTimeZone &zone)
{
    const QDate day = on.toTimeZone(zone).date();
    const QDateTime start = atHour(day, from, zone);
    QDateTime end = atHour(day, to, zone);
    if (end <= start)
        end = atHour(day.addDays(1), to, zone);
    return {start, end};
}

std::optional<QDateTime> due(const std::optional<QDateTime> &lastEnd, double interval, const QDateTime &now, qint64 from, qint64 to,
                             const QTimeZone &zone)
{
    Span w = window(now, from, to, zone);
    if (now < w.start && to < from) {
        const Span yesterday = window(now.toTimeZone(zone).addDays(-1), from, to, zone);
        if (now < yesterday.end)
            w = yesterday;
    }
    if (now >= w.end)
        return std::nullopt;
    if (lastEnd && *lastEnd >= w.start) {
        const QDateTime next = plusSeconds(*lastEnd, interval);
        return next < w.end ? std::optional<QDateTime>(next) : std::nullopt;
    }
    return w.start;
}

QList<Span> freeGaps(const QList<Span> &busy, const QDateTime &from, const QDateTime &to, double minLength)
{
    QList<Span> gaps;
    if (to <= from)
        return gaps;
    QList<Span> overlapping;
    for (const Span &span : busy) {
        if (span.end > from && span.start < to)
            overlapping.append(span);
    }
    std::stable_sort(overlapping.begin(), overlapping.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QDateTime cursor = from;
    const auto longEnough = [minLength](const QDateTime &a, const QDateTime &b) { return double(a.msecsTo(b)) / 1000.0 >= minLength; };
    for (const Span &span : std::as_const(overlapping)) {
        if (span.start > cursor && longEnough(cursor, span.start))
            gaps.append({cursor, span.start});
        if (span.end > cursor)
            cursor = span.end;
    }
    if (longEnough(cursor, to))
        gaps.append({cursor, to});
    return gaps;
}

std::optional<Span> covering(const QDateTime &now, const QList<Span> &busy)
{
    std::optional<Span> found;
    for (const Span &span : busy) {
        if (span.start <= now && span.end > now && (!found || span.end > found->end))
            found = span;
    }
    return found;
}

std::optional<Sky> sky(const Rain &rain, const QDateTime &now, double period, double threshold)
{
    const auto wet = [threshold](const Slot &slot) { return slot.amount >= threshold; };
    const auto at = std::find_if(rain.begin(), rain.end(), [&](const Slot &slot) { return slot.start <= now && now < plusSeconds(slot.start, period); });
    if (at == rain.end())
        return std::nullopt;
    const bool wetNow = wet(*at);
    const auto change = std::find_if(std::next(at), rain.end(), [&](const Slot &slot) { return wet(slot) != wetNow; });
    return Sky{wetNow, change == rain.end() ? std::nullopt : std::optional<QDateTime>(change->start)};
}

bool isDry(const Rain &rain, const QDateTime &from, double length, double period, double threshold)
{
    return !wetOverlap(rain, from, length, period, threshold);
}

std::optional<Suggestion> suggestion(const QList<Span> &gaps, const Rain &rain, double length, const QDateTime &earliest)
{
    QList<Span> trimmed;
    for (const Span &gap : gaps) {
        const QDateTime start = std::max(earliest, gap.start);
        if (double(start.msecsTo(gap.end)) / 1000.0 >= length)
            trimmed.append({start, gap.end});
    }
    if (trimmed.isEmpty())
        return std::nullopt;
    const QDateTime first = trimmed.first().start;
    const auto pastLookAhead = [&first](const QDateTime &t) { return double(first.msecsTo(t)) / 1000.0 > kLookAhead; };
    for (const Span &gap : std::as_const(trimmed)) {
        if (pastLookAhead(gap.start))
            continue;
        QDateTime t = gap.start;
        while (plusSeconds(t, length) <= gap.end && !pastLookAhead(t)) {
            if (!wetOverlap(rain, t, length, slotSeconds, wetFrom))
                return Suggestion{{t, plusSeconds(t, length)}, true};
            const qint64 quarter = qint64(slotSeconds) * 1000;
            t = QDateTime::fromMSecsSinceEpoch(floorDiv(t.toMSecsSinceEpoch(), quarter) * quarter + quarter, t.timeZone());
        }
    }
    return Suggestion{{first, plusSeconds(first, length)}, false};
}

bool isActive(qint64 hour, qint64 from, qint64 to)
{
    if (from == to)
        return true;
    if (from < to)
        return from <= hour && hour < to;
    return hour >= from || hour < to;
}

QString duration(double seconds)
{
    const double minutes = std::isfinite(seconds) ? std::floor(seconds / 60) : 0;
    const qint64 m = minutes > 0 ? qint64(std::min(minutes, 9.0e15)) : 0;
    if (m <= 59)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    QString text = QString::number(h) + QStringLiteral(" h");
    if (r != 0)
        text += QLatin1Char(' ') + QString::number(r) + QStringLiteral(" min");
    return text;
}

QString dogName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("the dog");
    return TextCut::first(trimmed, 24);
}

} // namespace Walks
