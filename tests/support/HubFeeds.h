#pragma once

#include "core/shared/OpenMeteo.h"
#include "feeds/PageCatalogue.h"
#include "feeds/calendar/CalendarFeed.h"
#include "feeds/claude/ClaudeFeed.h"
#include "feeds/music/MusicFeed.h"
#include "feeds/tasks/TasksFeed.h"
#include "feeds/weather/WeatherFeed.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"

#include <QList>

#include <memory>

// The outside things the hub's own pages' feeds read (Claude's logs, the player, the
// calendars, Linear); empty members take the real ones.
struct HubFeedSeams {
    std::shared_ptr<ClaudeReads> claudeReads;
    std::function<QCoro::Task<AppleMusic::NowPlaying>()> nowPlaying;
    std::function<QCoro::Task<std::optional<QImage>>()> currentArtwork;
    std::function<QCoro::Task<QList<CalEvent>>(int limit, QStringList calendarIds, int days)> upcoming;
    std::function<CalAuth()> calendarAuthorization;
    std::function<QCoro::Task<LinearTasks::Result>(QString apiKey)> linearFetch;
    std::function<QCoro::Task<std::optional<QString>>(QString apiKey, QString issueId)> linearComplete;
};

// `pages` with the Claude, music, calendar and tasks feeds made over `seams`.
inline QList<PageInfo> withHubFeeds(QList<PageInfo> pages, const HubFeedSeams &seams)
{
    for (PageInfo &page : pages) {
        if (page.id == QLatin1String("claude"))
            page.feed = [reads = seams.claudeReads](const FeedContext &c) { return std::unique_ptr<Feed>(std::make_unique<ClaudeFeed>(c, reads)); };
        else if (page.id == QLatin1String("music"))
            page.feed = [s = MusicFeed::Seams{seams.nowPlaying, seams.currentArtwork}](const FeedContext &c) {
                return std::unique_ptr<Feed>(std::make_unique<MusicFeed>(c, s));
            };
        else if (page.id == QLatin1String("calendar"))
            page.feed = [s = CalendarFeed::Seams{seams.upcoming, seams.calendarAuthorization}](const FeedContext &c) {
                return std::unique_ptr<Feed>(std::make_unique<CalendarFeed>(c, s));
            };
        else if (page.id == QLatin1String("tasks"))
            page.feed = [s = TasksFeed::Seams{seams.linearFetch, seams.linearComplete}](const FeedContext &c) {
                return std::unique_ptr<Feed>(std::make_unique<TasksFeed>(c, s));
            };
    }
    return pages;
}

// Sets and reads what the hub's own pages' feeds keep.
struct FeedTestAccess {
    static QJsonObject page(const BarPages &hub, const QString &id) { return hub.feed(id)->snapshot(); }
    // Each change is announced as the feed's own would be, so answers made ahead follow it.
    static void setClaude(BarPages &hub, const QJsonObject &value) { claude(hub).m_page = value; Q_EMIT claude(hub).changed(); }
    static void setMusic(BarPages &hub, const QJsonObject &value) { music(hub).m_page = value; Q_EMIT music(hub).changed(); }
    static void setCalendar(BarPages &hub, const QJsonObject &value) { calendar(hub).m_page = value; Q_EMIT calendar(hub).changed(); }
    static void setLinear(BarPages &hub, const QJsonObject &value) { static_cast<TasksFeed &>(*hub.feed(QStringLiteral("tasks"))).setPage(value); }
    static void setArt(BarPages &hub, std::optional<MusicFeed::Art> value)
    {
        music(hub).m_art = std::move(value);
        Q_EMIT music(hub).changed();
    }
    static const std::optional<MusicFeed::Art> &art(const BarPages &hub) { return music(hub).m_art; }
    static void setHomeWeather(BarPages &hub, std::optional<OpenMeteo::Now> value)
    {
        weather(hub).m_now = value ? std::optional<FeedContext::Weather>(FeedContext::Weather{value->sky.label(), value->temperature})
                                   : std::nullopt;
        Q_EMIT weather(hub).changed();
    }
    static const std::optional<FeedContext::Weather> &homeWeather(const BarPages &hub) { return weather(hub).m_now; }
    // The feed of `id` (claude, music or calendar) rebuilt its page `seconds` ago.
    static void rebuiltAgo(BarPages &hub, const QString &id, double seconds)
    {
        const qint64 stamp = Timing::monotonicMs() - qint64(seconds * 1000);
        Feed *feed = hub.feed(id);
        if (id == QLatin1String("claude"))
            claude(hub).m_rebuiltMs = stamp;
        else if (id == QLatin1String("music"))
            music(hub).m_rebuiltMs = stamp;
        else
            calendar(hub).m_rebuiltMs = stamp;
        Q_EMIT feed->changed();
    }
    // Whether the feed of `id` (claude, music or calendar) rebuilt its page.
    static bool rebuilt(const BarPages &hub, const QString &id)
    {
        if (id == QLatin1String("claude"))
            return claude(hub).m_rebuiltMs.has_value();
        if (id == QLatin1String("music"))
            return music(hub).m_rebuiltMs.has_value();
        return calendar(hub).m_rebuiltMs.has_value();
    }

private:
    static ClaudeFeed &claude(const BarPages &hub) { return static_cast<ClaudeFeed &>(*hub.feed(QStringLiteral("claude"))); }
    static MusicFeed &music(const BarPages &hub) { return static_cast<MusicFeed &>(*hub.feed(QStringLiteral("music"))); }
    static CalendarFeed &calendar(const BarPages &hub) { return static_cast<CalendarFeed &>(*hub.feed(QStringLiteral("calendar"))); }
    static WeatherFeed &weather(const BarPages &hub) { return static_cast<WeatherFeed &>(*hub.feed(QStringLiteral("weather"))); }
};
