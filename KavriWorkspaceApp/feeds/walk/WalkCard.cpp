#include "feeds/walk/WalkCard.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {
qint64 seconds(const QDateTime &at)
{
    // The fraction cut off toward zero.
    const qint64 ms = at.toMSecsSinceEpoch();
    return ms / 1000;
}

qint64 wholeSeconds(double value)
{
    return Json::truncatedInt64(value).value_or(0);
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QJsonArray pair(qint64 a, qint64 b)
{
    return QJsonArray{a, b};
}

QDateTime startOfDay(const QDateTime &at, const QTimeZone &zone)
{
    return at.toTimeZone(zone).date().startOfDay(zone);
}

// The walks that ended in [from, to): their count and their summed minutes.
QJsonObject tally(const WalkLog &log, const QDateTime &from, const std::optional<QDateTime> &to)
{
    qint64 count = 0;
    double total = 0;
    for (const WalkLog::Walk &walk : log.walks) {
        if (walk.end >= from && (!to || walk.end < *to)) {
            ++count;
            total += secondsBetween(walk.start, walk.end);
        }
    }
    return {{QStringLiteral("count"), count}, {QStringLiteral("minutes"), wholeSeconds(total / 60)}};
}

QString shortTime(const QDateTime &at, const QTimeZone &zone)
{
    return QLocale().toString(at.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QDateTime later(const QDateTime &at, double value)
{
    return at.addMSecs(qint64(std::llround(value * 1000)));
}
} // namespace

namespace WalkCard {

State state(const Inputs &in, const QDateTime &now, const QTimeZone &zone)
{
    const WalkPage::Config &cfg = in.config;
    const std::optional<QDateTime> lastEnd = in.log.walks.isEmpty() ? std::nullopt : std::optional<QDateTime>(in.log.walks.last().end);
    State result;
    result.due = Walks::due(lastEnd, cfg.interval, now, cfg.from, cfg.to, zone);
    const Walks::Span w = Walks::window(now, cfg.from, cfg.to, zone);
    if (const std::optional<Walks::Span> meeting = Walks::covering(now, in.busy))
        result.meetingUntil = meeting->end;
    const QList<Walks::Span> gaps = Walks::freeGaps(in.busy, std::max(w.start, now), w.end, cfg.length);
    if (result.due)
        result.suggestion = Walks::suggestion(gaps, in.rain, cfg.length, std::max(later(*result.due, -1800), now));
    result.overdue = result.due && *result.due <= now;
    result.sky = Walks::sky(in.rain, now, Walks::slotSeconds, Walks::wetFrom);
    return result;
}

QJsonObject snapshot(const Inputs &in, const QDateTime &now, const QTimeZone &zone)
{
    const WalkPage::Config &cfg = in.config;
    const State st = state(in, now, zone);
    const Walks::Span w = Walks::window(now, cfg.from, cfg.to, zone);
    QJsonObject card{
        {QStringLiteral("at"), seconds(now)},
        {QStringLiteral("dog"), Walks::dogName(cfg.dog)},
        {QStringLiteral("interval"), wholeSeconds(cfg.interval)},
        {QStringLiteral("length"), wholeSeconds(cfg.length)},
        {QStringLiteral("authorized"), in.authorized},
        {QStringLiteral("active"), now >= w.start && now < w.end},
        {QStringLiteral("from"), seconds(w.start)},
        {QStringLiteral("to"), seconds(w.end)},
    };
    if (now >= w.end)
        card.insert(QStringLiteral("resume"), seconds(Walks::window(now.toTimeZone(zone).addDays(1), cfg.from, cfg.to, zone).start));
    if (in.log.walking)
        card.insert(QStringLiteral("walking"), seconds(*in.log.walking));
    if (!in.log.walks.isEmpty())
        card.insert(QStringLiteral("last"), pair(seconds(in.log.walks.last().start), seconds(in.log.walks.last().end)));
    if (st.due)
        card.insert(QStringLiteral("due"), seconds(*st.due));
    if (st.meetingUntil)
        card.insert(QStringLiteral("meetingUntil"), seconds(*st.meetingUntil));
    if (st.suggestion)
        card.insert(QStringLiteral("suggest"), QJsonObject{{QStringLiteral("start"), seconds(st.suggestion->span.start)},
                                                           {QStringLiteral("end"), seconds(st.suggestion->span.end)},
                                                           {QStringLiteral("dry"), st.suggestion->dry}});
    if (st.sky)
        card.insert(QStringLiteral("sky"), QJsonObject{{QStringLiteral("wet"), st.sky->wet},
                                                       {QStringLiteral("until"), st.sky->until ? QJsonValue(seconds(*st.sky->until)) : QJsonValue()}});
    if (in.temperature) {
        if (const std::optional<qint64> rounded = Json::roundedInt64(*in.temperature))
            card.insert(QStringLiteral("temp"), *rounded);
    }
    if (in.weatherCode)
        card.insert(QStringLiteral("code"), *in.weatherCode);

    QJsonArray rain;
    for (const Walks::Slot &slot : in.rain) {
        if (later(slot.start, Walks::slotSeconds) > w.start && slot.start < w.end) {
            const double tenth = double(Json::roundedInt64(slot.amount * 10).value_or(0)) / 10;
            rain.append(QJsonArray{seconds(slot.start), tenth});
        }
    }
    card.insert(QStringLiteral("rain"), rain);
    QJsonArray busy;
    for (const Walks::Span &span : in.busy) {
        if (span.end > w.start && span.start < w.end)
            busy.append(pair(seconds(span.start), seconds(span.end)));
    }
    card.insert(QStringLiteral("busy"), busy);
    QJsonArray walks;
    const QDateTime recent = w.start.addSecs(-21600);
    for (const WalkLog::Walk &walk : in.log.walks) {
        if (walk.end > recent)
            walks.append(pair(seconds(walk.start), seconds(walk.end)));
    }
    card.insert(QStringLiteral("walks"), walks);

    const QDateTime today = startOfDay(now, zone);
    card.insert(QStringLiteral("today"), tally(in.log, today, std::nullopt));
    QJsonArray week;
    for (int k = -6; k <= 0; ++k) {
        const QDate date = today.toTimeZone(zone).date().addDays(k);
        const QDateTime dayStart = date.isValid() ? date.startOfDay(zone) : today;
        const QDate next = date.addDays(1);
        const QDateTime nextStart = next.isValid() ? next.startOfDay(zone) : dayStart;
        QJsonObject day = tally(in.log, dayStart, nextStart);
        // Sunday is 1, as the bar counts (Qt counts Monday as 1, Sunday as 7).
        day.insert(QStringLiteral("day"), date.dayOfWeek() % 7 + 1);
        week.append(day);
    }
    card.insert(QStringLiteral("week"), week);
    card.insert(QStringLiteral("undo"), canUndo(in.log, now));
    return card;
}

std::optional<Feed::HomeLine> homeLine(const Inputs &in, const QDateTime &now, const QTimeZone &zone)
{
    const QString dog = Walks::dogName(in.config.dog);
    if (in.log.walking)
        return Feed::HomeLine{QStringLiteral("Out with ") + dog + QStringLiteral(", ") + Walks::duration(secondsBetween(*in.log.walking, now)),
                              QStringLiteral("live"), 0, {}};
    const State st = state(in, now, zone);
    if (!st.due)
        return std::nullopt;
    if (st.overdue && !st.meetingUntil)
        return Feed::HomeLine{QStringLiteral("Time to walk ") + dog, QStringLiteral("warn"), 1, {}};
    if (st.overdue)
        return Feed::HomeLine{QStringLiteral("Walk ") + dog + QStringLiteral(" after this meeting (") + shortTime(*st.meetingUntil, zone) + QLatin1Char(')'),
                              QString(), 0, {}};
    return Feed::HomeLine{QStringLiteral("Next walk around ") + shortTime(*st.due, zone), QString(), 0, {}};
}

bool canUndo(const WalkLog &log, const QDateTime &now)
{
    if (log.walking)
        return true;
    return !log.walks.isEmpty() && secondsBetween(log.walks.last().end, now) < undoWithin;
}

} // namespace WalkCard
