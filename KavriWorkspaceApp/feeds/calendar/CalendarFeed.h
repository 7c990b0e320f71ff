#pragma once

#include "cards/CalEvent.h"
#include "feeds/CalendarSource.h"
#include "feeds/LoopFeed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>

// The calendar page: today, tomorrow and the day after from the chosen calendars, read every
// minute while the page (or the home glance) is wanted.
class CalendarFeed : public LoopFeed
{
    Q_OBJECT
public:
    // The calendars; empty members take the real ones (CalendarSource).
    struct Seams {
        std::function<QCoro::Task<QList<CalEvent>>(int limit, QStringList calendarIds, int days)> upcoming;
        std::function<CalAuth()> authorization;
    };

    explicit CalendarFeed(FeedContext context, Seams seams = {});
    ~CalendarFeed() override;

    QJsonObject snapshot() const override { return m_page; }
    // Wanted, and rebuilt under 600 s ago.
    bool servable() const override;
    std::optional<qint64> servedUntilMs() const override { return rebuiltUntilMs(); }
    std::optional<HomeLine> homeLine() const override;

    // The page's three days (today, tomorrow, the day after) at `now`, in the user's locale;
    // an event is listed on every day it overlaps, once per title and start.
    static QJsonArray calendarDays(const QList<CalEvent> &events, const QDateTime &now, bool clock24h);
    // The page's line on the home glance: the next timed event of today, else the next one.
    static std::optional<HomeLine> homeLineOf(const QJsonObject &page);

private:
    friend struct FeedTestAccess;
    QCoro::Task<> run(CancelToken cancel) override;

    Seams m_seams;
    QJsonObject m_page;
};
