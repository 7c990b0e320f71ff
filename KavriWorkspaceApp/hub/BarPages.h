#pragma once

// The hub of the companion pages on the bar: one feed per page, the pages it fills itself
// (Claude, music, calendar, tasks, the home page's weather), the record of when the bar
// last fetched each page, the data server's routes and the configuration pushed to the
// companion apps. Created with the model; it starts nothing until the data server starts it.
//
// From the fetch times it decides which pages are wanted and whether it is dormant; every
// feed and loop asks it before doing network or disk work. Fetch and rebuild times are
// monotonic stamps (Timing::monotonicMs), so a jump of the wall clock switches nothing.
// Main thread only.
//
// Model members held here: barPages (this object), linearKey, aisstreamKey,
// whiskystatsKey, linearError, claudeWatchTask, barDataTask, barDataURL, barDataError.

#include "core/StateTypes.h"
#include "feeds/claude/ClaudeUsage.h"
#include "feeds/climate/Climate.h"
#include "platform/AppleMusic.h"
#include "feeds/CalendarSource.h"
#include "feeds/weather/OpenMeteo.h"
#include "feeds/weather/WeatherArea.h"
#include "feeds/tasks/LinearTasks.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"
#include "feeds/Feed.h"
#include "hub/FeedTable.h"
#include "protocol/DiveVezSession.h"
#include "server/MonitorBeacon.h"
#include "server/MonitorServer.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class AppSettings;
class ClaudeReads;
struct AreaContext;

// Tells the hub that a file the configuration is made from was saved (the tide stations,
// the teletext pages). One per process.
class ConfigFilesNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString name = QStringLiteral("QuillmorBarConfigFilesChanged");
    static ConfigFilesNotifier &shared();

Q_SIGNALS:
    void changed();
};

class BarPages : public QObject
{
    Q_OBJECT
public:
    Q_PROPERTY(QString linearKey READ linearKey NOTIFY linearKeyChanged)
    Q_PROPERTY(QString aisstreamKey READ aisstreamKey NOTIFY aisstreamKeyChanged)
    Q_PROPERTY(QString whiskystatsKey READ whiskystatsKey NOTIFY whiskystatsKeyChanged)
    Q_PROPERTY(OptionalText linearError READ linearError NOTIFY linearErrorChanged)
    Q_PROPERTY(OptionalText barDataURL READ barDataURL NOTIFY barDataURLChanged)
    Q_PROPERTY(OptionalText barDataError READ barDataError NOTIFY barDataErrorChanged)

    // What the model hands the hub: its neighbours' state and operations, each reached
    // when called. An empty member counts as "not known" (no app installed, screen state
    // not read) or does nothing.
    struct Neighbours {
        // The companion app's version on the bar, none when it is not installed.
        std::function<std::optional<QString>(const QString &page)> barAppVersion;
        // The bar's screen: on, off, or not read yet.
        std::function<OptionalBool()> barScreenOn;
        // Wakes music polling.
        std::function<void()> wakeMusic;
        std::function<QCoro::Task<WeatherArea::Place>(AppSettings *)> resolveLocation;
        // The weather now at the place of the settings; throws when there is none.
        std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *, bool metric)> currentWeather;
    };

    // The hub's own seams; empty members take the real things.
    struct Seams {
        // Whether this computer is idle (PowerState::shared().idle()).
        std::function<bool()> idle;
        // The feeds (FeedTable::rows()).
        std::optional<QList<FeedTable::Row>> feeds;
        // The music player (AppleMusic::nowPlaying, AppleMusic::currentArtwork).
        std::function<QCoro::Task<AppleMusic::NowPlaying>()> nowPlaying;
        std::function<QCoro::Task<std::optional<QImage>>()> currentArtwork;
        // Claude Code's logs and the terminal tool (a ClaudeReads that reads nothing).
        std::shared_ptr<ClaudeReads> claudeReads;
        // The calendars (CalendarSource::upcoming, CalendarSource::authorization).
        std::function<QCoro::Task<QList<CalEvent>>(int limit, QStringList calendarIds, int days)> upcoming;
        std::function<CalAuth()> calendarAuthorization;
        // The user's Linear issues; while empty, a pass behaves as with an empty key.
        std::function<QCoro::Task<LinearTasks::Result>(QString apiKey)> linearFetch;
    };

    // The album art of the current track: its key and JPEG bytes (empty without art).
    struct Art {
        QString key;
        QByteArray jpeg;
        friend bool operator==(const Art &, const Art &) = default;
    };

    // Page freshness, in seconds.
    static constexpr double wantedSeconds = 600;
    static constexpr double dormantAfterSeconds = 120;
    // The album art's side in pixels and JPEG quality.
    static constexpr int artSide = 240;
    static constexpr int jpegQuality = 85;

    // Reads the three keys from the secret store. A change of the selected bar sends the
    // configuration again. Creates the feeds of the feed table; starts nothing.
    explicit BarPages(const AreaContext &context, Neighbours neighbours = {}, Seams seams = {},
                      QObject *parent = nullptr);
    ~BarPages() override;

    // ---- Tables

    // The pages whose data this computer serves.
    static QSet<QString> macPages();
    // The companion pages that fetch their own data and get only the configuration.
    static QSet<QString> onBar();
    // The page filled by a hub loop → the key in updated() of that loop.
    static const QHash<QString, QString> &feedOf();

    // ---- Page data

    const QJsonObject &claude() const { return m_claude; }
    const QJsonObject &calendar() const { return m_calendar; }
    const QJsonObject &music() const { return m_music; }
    const std::optional<Art> &art() const { return m_art; }
    const QJsonObject &linear() const { return m_linear; }
    void setLinear(const QJsonObject &value) { m_linear = value; }
    // When the bar last fetched each page ("home" for the home glance), monotonic ms.
    const QHash<QString, qint64> &lastHit() const { return m_lastHit; }
    // When a hub loop last rebuilt its pages ("claude", "calendar"), monotonic ms.
    const QHash<QString, qint64> &updated() const { return m_updated; }
    const std::optional<OpenMeteo::Now> &homeWeather() const { return m_homeWeather; }
    const QJsonObject &barConfig() const { return m_barConfig; }
    void setBarConfig(const QJsonObject &value) { m_barConfig = value; }
    // When the configuration was last pushed (monotonic ms); none is the distant past.
    const std::optional<qint64> &pushedAt() const { return m_pushedAt; }
    void setPushedAt(std::optional<qint64> value) { m_pushedAt = value; }
    // The feed of `pageId`; null when that feed is not built.
    Feed *feed(const QString &pageId) const;
    // The settings the hub was started with; null before start or once gone.
    AppSettings *settings() const;
    const Neighbours &neighbours() const { return m_neighbours; }
    // The hub's running loops (Linear, configuration, Claude and music, weather, calendar).
    int runningTasks() const;
    int subscriptionCount() const { return int(m_subscriptions.size()); }

    // ---- State

    const QString &linearKey() const { return m_linearKey; }
    const QString &aisstreamKey() const { return m_aisstreamKey; }
    const QString &whiskystatsKey() const { return m_whiskystatsKey; }
    const OptionalText &linearError() const { return m_linearError; }
    const OptionalText &barDataURL() const { return m_barDataURL; }
    const OptionalText &barDataError() const { return m_barDataError; }

    // A setter stores and announces a value that differs; every assignment of a key also
    // saves it as a secret (debounced).
    void setLinearKey(const QString &value);
    void setAisstreamKey(const QString &value);
    void setWhiskystatsKey(const QString &value);
    void setLinearError(const OptionalText &value);
    void setBarDataURL(const OptionalText &value);
    void setBarDataError(const OptionalText &value);

    // Wakes the feeds when the bar fetches a page.
    WakeSignal &hits() { return m_hits; }
    // Wakes the configuration loop for a pass at once.
    WakeSignal &configWake() { return m_configWake; }
    // The configuration document last sent to the companion apps; none sends it again.
    const std::optional<QByteArray> &pushedConfig() const { return m_pushedConfig; }
    void setPushedConfig(std::optional<QByteArray> document) { m_pushedConfig = std::move(document); }
    // Forgets what was sent and wakes the configuration loop: everything goes out again now.
    void pushConfigAgain();

    // ---- Page rules

    // The bar fetched `page` under 600 s ago; "claude" and "calendar" also while the home
    // page is wanted.
    bool wanted(const QString &page) const;
    // The bar fetched its home glance under 600 s ago.
    bool homeWanted() const;
    // The bar's screen is off or this computer idle, and nothing was fetched for more than
    // 120 s. Never before start.
    bool dormant() const;
    // Seconds since the bar fetched `page`; none when it never did.
    std::optional<double> secondsSinceHit(const QString &page) const;
    // The bar fetched `page` now: stamps it and pokes.
    void recordHit(const QString &page);

    // ---- Operations

    // (Re)starts the feeds, the subscriptions and the loops; stops first.
    void start(AppSettings *settings);
    // Ends every loop, subscription and feed; keeps the pages' data and hit times.
    void stop();
    // Wakes the hub's loops, every feed that waits and music polling.
    void poke();

    // The square JPEG of `image`, `side` pixels a side, scaled to fill; none on failure.
    static std::optional<QByteArray> jpeg(const QImage &image, int side);

    // ---- Page dictionaries of the hub's loops

    // The Claude page lists at most this many sessions.
    static constexpr int maxClaudeSessions = 12;
    // The home page's weather is fetched at most this often, in seconds.
    static constexpr double weatherEverySeconds = 600;
    // The integer the music page's "artKey" carries: FNV-1a (32 bits) of the key's UTF-8.
    static quint32 artKeyHash(const QString &key);
    // What the Claude page calls a session: its own question first, then the terminal's
    // report (a terminal "waiting" for a session that waits itself is "done").
    static QString sessionWord(const ClaudeUsage::Session &session, const std::optional<QString> &reported);
    // The Claude page: the sessions by their word's rank, then newest first, at most 12;
    // "waiting" counts every session read that waits or asks.
    static QJsonObject claudeDict(QList<ClaudeUsage::Session> sessions, const QMap<QString, QString> &titles,
                                  const QMap<QString, QString> &status, const ClaudeUsage::Snapshot &snapshot,
                                  qint64 budget, const QString &plan, const QDateTime &now);
    // The calendar page's three days (today, tomorrow, the day after) at `now`, in the
    // user's locale; an event is listed on every day it overlaps, once per title and start.
    static QJsonArray calendarDays(const QList<CalEvent> &events, const QDateTime &now, bool clock24h);
    // The tasks page of one Linear read.
    static QJsonObject linearDict(const LinearTasks::Result &result);

    // Watches Claude Code's sessions for one waiting for the user.
    void startClaudeWatch(AppSettings *settings);
    // Starts the local data server for the companion apps and its beacon.
    void startBarDataServer(AppSettings *settings);
    // The Linear loop that fills the tasks page.
    void startLinearFeed();
    // The loop that pushes the configuration to the companion apps.
    void startConfigFeed(AppSettings *settings);
    // The loop rebuilding the Claude and music pages.
    void startClaudeMusicLoop();
    // The loop keeping the home page's weather.
    void startHomeWeatherLoop();
    // The loop rebuilding the calendar page.
    void startCalendarLoop();

    // ---- The data road: what the data server answers and does for the companion apps,
    // the home glance, and the configuration pushed to them (BarPagesRoutes.cpp,
    // BarPagesGlance.cpp, BarPagesActions.cpp, BarPagesConfig.cpp, BarPagesDataServer.cpp).

    // What the data road reaches beyond the hub. Empty members take the real things; the
    // model's state that has no real stand-in (the music, the bar's apps) counts as unknown.
    struct Road {
        MonitorServer *server = nullptr;           // MonitorServer::shared()
        quint16 port = MonitorServer::defaultPort;
        double loopSeconds = 5;                    // between two passes of the server loop
        MonitorBeacon beacon;                      // port 5320, the IPv4 broadcast address
        QString procRoot = QStringLiteral("/proc"); // the samplers' counters
        QString sysRoot = QStringLiteral("/sys");
        std::function<int()> diskUsedPercent;      // the home folder's volume; empty: 0
        std::function<std::optional<QString>()> findAdb; // AdbBridge::find()
        QString tideFile;                          // TideStations::fileURL()
        QString teletekstFile;                     // TeletekstPages::fileURL()
        // The model's music state and the player (AppleMusic::run).
        std::function<AppleMusic::NowPlaying()> nowPlaying;
        std::function<void(const AppleMusic::NowPlaying &)> setNowPlaying;
        std::function<void(const QString &script)> runMusic;
        // The bar's installed apps and the ones the user turned off.
        std::function<QList<DiveVezSession::AppInfo>()> barApps;
        std::function<QSet<QString>()> turnedOffApps;
        // Moves a Linear issue to its team's completed state: none on success, else the
        // failure's description. Empty: no Linear client, the tasks action stops.
        std::function<QCoro::Task<std::optional<QString>>(QString apiKey, QString issueId)> linearComplete;
    };
    void setRoad(Road road) { m_road = std::move(road); }
    const Road &road() const { return m_road; }

    // One action of the bar, as its path names it.
    struct PageAction {
        enum class Kind { TaskDone, TeamsCall, TeamsJoin, Walk, Heat, Schedule, Music };
        Kind kind = Kind::Music;
        QString name; // the uid, call mode, meeting key, walk verb or music command
        qint64 index = 0; // the contact of a call
        Climate::HeatRequest heat;
    };
    // No answer, a refusal (400), or the action to check.
    using ParsedAction = std::variant<std::monostate, MonitorServer::Response, PageAction>;

    // The path split at "/", empty pieces dropped.
    static QStringList pathPieces(const QString &path);
    // The answer to a GET or HEAD of `path`; none gives "404". Never on the main thread: one
    // bounded hop reads the hub there (a gone hub answers nothing).
    static std::optional<MonitorServer::Response> route(QPointer<BarPages> hub, const QString &path);
    // The answer to a POST of `path`, its work queued on the main thread before it returns.
    // Never on the main thread.
    static std::optional<MonitorServer::Response> action(QPointer<BarPages> hub, const QString &path);
    // The action a path names, without looking at any state.
    static ParsedAction parseAction(const QString &path);
    // The page's dictionary; none for a page whose feed is not built.
    std::optional<QJsonObject> data(const QString &page) const;
    // The home page's lines, app order and time.
    QJsonObject glance() const;
    // The 30 companion packages, then the bar's own apps that are not screensavers, not
    // companions and not turned off: users' apps, then system apps, each by name.
    QStringList homeOrder() const;

    // Seconds between two configuration passes, after which an unchanged document is sent
    // again, and the pause after a wake-up.
    static constexpr double configCheckSeconds = 300;
    static constexpr double configRepeatSeconds = 1800;
    static constexpr double configSettleSeconds = 1;
    // The companion apps' configuration without its "mac" section.
    QJsonObject configDocument(const AppSettings &settings, const std::optional<WeatherArea::Place> &location) const;
    // `document` with "mac" (the data server's address toward the bar, the bar's key) when
    // a bar is selected, reachable and has a key.
    QJsonObject withMacSection(QJsonObject document) const;
    // The hub's glance answer with the "monitor" line ("CPU n%") in its "apps"; any other
    // answer, or a body that is not a JSON object, stands as it came.
    static std::optional<MonitorServer::Response> withMonitorLine(std::optional<MonitorServer::Response> answer, qint64 cpu);
    // The home app, then every companion package, in id order.
    static QStringList configReceivers();
    // One shell's input: the broadcasts to `packages`, joined by "; ", then "exit".
    static QString configCommands(const QStringList &packages, const QByteArray &base64);
    // Broadcasts `bytes` to every receiver, six a shell; true when every shell reported
    // every broadcast completed.
    QCoro::Task<bool> pushConfig(QByteArray bytes);

private:
    friend struct BarPagesTestAccess; // tests: sets the pages the hub's loops fill
    struct Figures;
    MonitorServer &dataServer() const;
    static MonitorServer::Route dataServerRoute(std::shared_ptr<Figures> figures, QPointer<BarPages> hub);
    void runBarDataLoop(CancelToken token);
    // Whether a page filled by a hub loop may be served: wanted, and rebuilt under 600 s ago.
    bool pageIsFresh(const QString &page) const;
    std::optional<MonitorServer::Response> checkAction(const PageAction &action);
    void runMusicCommand(const QString &command);
    void completeTask(const QString &uid);

    Road m_road;

public:

Q_SIGNALS:
    void linearKeyChanged();
    void aisstreamKeyChanged();
    void whiskystatsKeyChanged();
    void linearErrorChanged();
    void barDataURLChanged();
    void barDataErrorChanged();

private:
    // Saves a key as a secret and announces it when it changed.
    void assignKey(QString &member, const QString &value, const QString &name, void (BarPages::*changed)());
    // A new loop handle in tasks, returning its token.
    CancelToken addTask();
    bool idle() const;
    // Seconds since the monotonic stamp `stampMs`.
    static double secondsSince(qint64 stampMs);

    // The hub's loops (BarPagesLoops.cpp). A hub wait sleeps on hits for up to `limit`
    // seconds and ends early when woken while `condition` holds.
    QCoro::Task<> hubWait(double limit, std::function<bool()> condition, CancelToken cancel);
    QCoro::Task<> linearLoop(CancelToken cancel);
    QCoro::Task<> claudeMusicLoop(CancelToken cancel);
    QCoro::Task<> rebuildMusic(CancelToken cancel);
    QCoro::Task<> homeWeatherLoop(CancelToken cancel);
    QCoro::Task<> calendarLoop(CancelToken cancel);

private Q_SLOTS:
    void wakeConfig() { m_configWake.signal(); }

private:

    const AreaContext &m_context;
    Neighbours m_neighbours;
    Seams m_seams;
    WakeSignal m_hits;
    WakeSignal m_configWake;
    std::optional<QByteArray> m_pushedConfig;

    QJsonObject m_claude;
    QJsonObject m_calendar;
    QJsonObject m_music;
    std::optional<Art> m_art;
    QJsonObject m_linear;
    QHash<QString, qint64> m_lastHit;
    // Each subscription is the connections it is made of; dropping them ends it.
    std::vector<QList<QMetaObject::Connection>> m_subscriptions;
    std::vector<std::unique_ptr<LoopHandle>> m_tasks;
    QHash<QString, qint64> m_updated;
    std::optional<OpenMeteo::Now> m_homeWeather;
    QJsonObject m_barConfig;
    // The built feeds by page id, and their page ids in field order.
    std::map<QString, std::unique_ptr<Feed>> m_feeds;
    std::map<QString, std::function<void(Feed &, const FeedWiring &)>> m_feedStarts;
    QStringList m_feedOrder;
    bool m_attached = false; // start has given it the model's neighbours
    QPointer<AppSettings> m_settings;
    std::optional<qint64> m_pushedAt;
    LoopHandle m_claudeWatchTask;
    LoopHandle m_barDataTask;

    QString m_linearKey;
    QString m_aisstreamKey;
    QString m_whiskystatsKey;
    OptionalText m_linearError;
    OptionalText m_barDataURL;
    OptionalText m_barDataError;
};
