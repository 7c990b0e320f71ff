#include "feeds/calendar/CalendarFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedWaits.h"
#include "feeds/PageJson.h"
#include "foundation/Timing.h"

#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>


CalendarFeed::CalendarFeed(FeedContext context, Seams seams)
    : LoopFeed(std::move(context))
    , m_seams(std::move(seams))
    , m_page{{QStringLiteral("days"), QJsonArray()}}
{
    if (!m_seams.upcoming)
        m_seams.upcoming = &CalendarSource::upcoming;
    if (!m_seams.authorization)
        m_seams.authorization = &CalendarSource::authorization;
}

CalendarFeed::~CalendarFeed() = default;

bool CalendarFeed::servable() const
{
    return freshlyRebuilt();
}

QCoro::Task<> CalendarFeed::run(CancelToken cancel)
{
    QPointer<CalendarFeed> self(this);
    const FeedContext &context = m_context;
    const QString page = pageId();
    const std::function<bool()> calendarWanted = [&context, page] {
        return context.wanted && context.wanted(page) && !(context.dormant && context.dormant());
    };
    while (!cancel.isCancelled() && self) {
        if (!calendarWanted()) {
            auto waiting = FeedWaits::untilHit(context, FeedContext::wantedSeconds, calendarWanted, cancel);
            co_await std::move(waiting);
            continue;
        }
        const QStringList ids = context.setting(&AppSettings::calendarIDs, QStringList());
        auto reading = m_seams.upcoming(40, ids, 3);
        const QList<CalEvent> events = co_await std::move(reading);
        if (!self || cancel.isCancelled())
            co_return;
        const CalAuth access = m_seams.authorization();
        m_page = QJsonObject{
            {QStringLiteral("days"), calendarDays(events, Timing::now(), context.setting(&AppSettings::clock24h, true))},
            {QStringLiteral("authorized"), access == CalAuth::authorized},
        };
        rebuilt();
        auto pausing = FeedWaits::pause(60, cancel);
        co_await std::move(pausing);
    }
}

QJsonArray CalendarFeed::calendarDays(const QList<CalEvent> &events, const QDateTime &now, bool clock24h)
{
    const QLocale locale;
    const QString timeFormat = clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a");
    const QDate today = now.date();
    const auto colour = [](double part) {
        const double scaled = std::isfinite(part) ? std::trunc(part * 255) : 0;
        return int(std::clamp(scaled, 0.0, 255.0));
    };

    QJsonArray days;
    for (int offset = 0; offset < 3; ++offset) {
        const QDate date = today.addDays(offset);
        const QDateTime dayStart = date.startOfDay();
        const QDateTime dayEnd = date.addDays(1).startOfDay();
        QSet<QString> seen;
        QJsonArray list;
        for (const CalEvent &event : events) {
            if (!(event.start < dayEnd && event.end > dayStart))
                continue;
            const QString key = event.title + QString::number(event.start.toSecsSinceEpoch());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const auto &rgb = event.calendarColorRGBA;
            list.append(QJsonObject{
                {QStringLiteral("title"), event.title},
                {QStringLiteral("time"), event.isAllDay ? QStringLiteral("all day")
                                                        : locale.toString(event.start.time(), timeFormat) + QChar(0x2013)
                                                              + locale.toString(event.end.time(), timeFormat)},
                {QStringLiteral("allDay"), event.isAllDay},
                {QStringLiteral("color"), QString::asprintf("#%02x%02x%02x", colour(rgb[0]), colour(rgb[1]), colour(rgb[2]))},
                {QStringLiteral("past"), event.end < now},
            });
        }
        QString name = offset == 0 ? QStringLiteral("Today")
                     : offset == 1 ? QStringLiteral("Tomorrow")
                                   : locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        days.append(QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("date"), locale.toString(date, QStringLiteral("d MMM"))},
            {QStringLiteral("events"), list},
        });
    }
    return days;
}

std::optional<Feed::HomeLine> CalendarFeed::homeLine() const
{
    return homeLineOf(m_page);
}

std::optional<Feed::HomeLine> CalendarFeed::homeLineOf(const QJsonObject &page)
{
    const auto plain = [](const QString &line) { return HomeLine{line, std::nullopt, std::nullopt, {}}; };
    const std::optional<QList<QJsonObject>> days = PageJson::dictionaries(page.value(QLatin1String("days")));
    if (!days || days->isEmpty())
        return std::nullopt;
    const std::optional<QList<QJsonObject>> events = PageJson::dictionaries(days->first().value(QLatin1String("events")));
    if (!events)
        return std::nullopt;
    const QString past = QStringLiteral("past");
    const QString allDay = QStringLiteral("allDay");
    QList<QJsonObject> upcoming;
    for (const QJsonObject &event : *events) {
        if (!PageJson::isTrue(event, past))
            upcoming.append(event);
    }
    if (!upcoming.isEmpty()) {
        const auto timed = std::find_if(upcoming.cbegin(), upcoming.cend(), [&](const QJsonObject &e) { return !PageJson::isTrue(e, allDay); });
        const QJsonObject &chosen = timed != upcoming.cend() ? *timed : upcoming.first();
        const QJsonValue title = chosen.value(QLatin1String("title"));
        if (title.isString()) {
            if (PageJson::isTrue(chosen, allDay))
                return plain(title.toString());
            const QJsonValue time = chosen.value(QLatin1String("time"));
            const QString start = time.isString() ? time.toString().section(QChar(0x2013), 0, 0) : QString();
            return plain(start + QLatin1Char(' ') + title.toString());
        }
    }
    if (PageJson::isTrue(page, QStringLiteral("authorized")))
        return plain(QStringLiteral("Nothing left today"));
    return std::nullopt;
}
