#pragma once

#include "cards/CalEvent.h"
#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/walk/WalkCard.h"
#include "feeds/walk/WalkLog.h"
#include "feeds/walk/WalkPage.h"
#include "feeds/walk/Walks.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QTimeZone>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FeedHttp;

// The Walks page: the dog's walk log in "walks.json", the walk actions of the bar and the
// pane, and, while the bar wants the page, a pass every 60 s that reads today's busy times
// and (at most every 15 minutes) the rain at the user's place; unwanted it looks again
// every 600 s, or as soon as a wake finds the bar's interest changed. The card is worked out
// afresh at each fetch. Main thread only.
class WalkFeed : public Feed
{
    Q_OBJECT
    Q_PROPERTY(WalkLog log READ log NOTIFY logChanged)
    Q_PROPERTY(OptionalText lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(OptionalTime updatedAt READ updatedAt NOTIFY updatedAtChanged)
public:
    using Config = WalkPage::Config;
    using Walk = WalkLog::Walk;
    // The busy spans of the calendars `ids` (all when empty) between two moments.
    using BusyRead = std::function<QCoro::Task<QList<Walks::Span>>(QDateTime from, QDateTime to, QStringList ids)>;

    // What the feed reaches outside; empty members take the real ones.
    struct Seams {
        QString folder;                      // where "walks.json" lives; the application's folder
        QUrl forecastBase;                   // Open-Meteo's forecast host
        std::optional<QTimeZone> zone;       // the system's zone
        BusyRead busy;                       // the context's calendar read (FeedContext::busy)
        std::function<CalAuth()> authorization;
    };

    static constexpr double wantedWait = 60;
    static constexpr double idleWait = 600;
    static constexpr double forgottenAfter = 3 * 3600; // a walk going on longer is ended
    static constexpr double rainFresh = 900;
    static constexpr double queryAhead = 3600;

    explicit WalkFeed(FeedContext context, Seams seams = {});
    ~WalkFeed() override;

    // (Re)starts the loop.
    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // The walk page has no forced pass: its actions show at the next fetch by themselves.
    void refreshNow() override {}
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    // "start", "back", "done" and "undo", done before the answer.
    std::optional<MonitorServer::Response> act(const Action &action) override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    const WalkLog &log() const { return m_log; }
    // The walk that ended last; none for an empty log.
    std::optional<Walk> lastWalk() const;
    // The settings as the page reads them now.
    Config config() const;
    WalkCard::State state(const QDateTime &now) const;
    WalkCard::Inputs inputs() const;
    QTimeZone zone() const;
    QString logPath() const;

    // The walk actions; each that changes the log saves it.
    void startWalk();
    void finish(const QDateTime &at);
    void walkedAlready();
    bool undo();
    void remove(const Walk &walk);

    const QList<Walks::Span> &busy() const { return m_busy; }
    const Walks::Rain &rain() const { return m_rain; }
    std::optional<double> temperature() const { return m_temperature; }
    std::optional<qint64> weatherCode() const { return m_weatherCode; }
    OptionalTime rainAt() const { return m_rainAt; }
    // How many passes the loop made (tests wait on it).
    int passes() const { return m_passes; }
    // One pass of the loop: the forgotten walk, the busy times, the rain when stale.
    QCoro::Task<> refresh(CancelToken cancel = {});

Q_SIGNALS:
    void logChanged();
    void lastErrorChanged();
    void updatedAtChanged();

private:
    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> fetchRain(bool metric, CancelToken cancel);
    void save();
    void setLastError(const OptionalText &error);
    bool wanted() const;

    FeedContext m_context;
    Seams m_seams;
    FeedHttp *m_http;
    WakeSignal m_wake;
    LoopHandle m_loop;

    WalkLog m_log;
    bool m_fileRejected = false; // the file could not be decoded: copied aside before the first save
    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    QList<Walks::Span> m_busy;
    Walks::Rain m_rain;
    std::optional<double> m_temperature;
    std::optional<qint64> m_weatherCode;
    OptionalTime m_rainAt;
    int m_passes = 0;
};
