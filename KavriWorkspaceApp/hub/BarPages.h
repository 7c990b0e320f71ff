#pragma once

// The hub of the companion pages on the bar: the feed of every page of the catalogue that has
// one (made from its PageInfo with a FeedContext bound to its page), the secrets the pages
// keep, the record of when the bar last fetched each page, the data server's routes and the
// configuration pushed to the companion apps. It names no page: what a page is and does comes
// from the catalogue. Created with the model; it starts nothing until the data server starts it.
//
// From the fetch times it decides which pages are wanted and whether it is dormant; every
// feed and loop asks it before doing network or disk work. Fetch and rebuild times are
// monotonic stamps (Timing::monotonicMs), so a jump of the wall clock switches nothing.
// Main thread only.
//
// Model members held here: barPages (this object), the pages' secrets (by the names their pages
// give: "linear", "aisstream", "whiskystats", …), claudeWatchTask, barDataTask, barDataURL,
// barDataError; the pages' own state (the Claude, music, calendar and tasks pages, the Linear error) is their feeds'.

#include "core/StateTypes.h"
#include "core/shared/OpenMeteo.h"
#include "core/shared/WeatherPlace.h"
#include "feeds/ConfigFilesNotifier.h"
#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/PageInfo.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"
#include "hub/PageAnswers.h"
#include "platform/AppleMusic.h"
#include "protocol/DiveVezSession.h"
#include "server/MonitorBeacon.h"
#include "server/MonitorServer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppSettings;
struct AreaContext;

class BarPages : public QObject
{
    Q_OBJECT
public:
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
        std::function<QCoro::Task<WeatherPlace>(AppSettings *)> resolveLocation;
        // The weather now at the place of the settings; throws when there is none.
        std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *, bool metric)> currentWeather;
    };

    // The hub's own seams; empty members take the real things.
    struct Seams {
        // Whether this computer is idle (PowerState::shared().idle()).
        std::function<bool()> idle;
        // The pages and their feed factories (PageCatalogue::all()).
        std::optional<QList<PageInfo>> catalogue;
    };

    // Page freshness, in seconds.
    static constexpr double wantedSeconds = 600;
    static constexpr double dormantAfterSeconds = 120;

    // Reads the pages' secrets from the secret store. A change of the selected bar sends the
    // configuration again. Makes the feed of every page that has one; starts nothing.
    explicit BarPages(const AreaContext &context, Neighbours neighbours = {}, Seams seams = {},
                      QObject *parent = nullptr);
    ~BarPages() override;

    // ---- Tables

    // The pages this hub reads: the catalogue, or the one its seams gave.
    const QList<PageInfo> &pages() const { return m_pages; }
    // The page `id` of those; null for none.
    const PageInfo *page(const QString &id) const;
    // The pages whose data this computer serves.
    static QSet<QString> macPages();
    // The companion pages that fetch their own data and get only the configuration.
    static QSet<QString> onBar();

    // ---- Page data

    // When the bar last fetched each page ("home" for the home glance), monotonic ms.
    QHash<QString, qint64> lastHit() const { return m_answers->hits(); }
    const QJsonObject &barConfig() const { return m_barConfig; }
    void setBarConfig(const QJsonObject &value);
    // When the configuration was last pushed (boot-clock ms, which counts suspended time);
    // none is the distant past.
    const std::optional<qint64> &pushedAt() const { return m_pushedAt; }
    void setPushedAt(std::optional<qint64> value) { m_pushedAt = value; }
    // The feed of `pageId`; null when that page has no feed.
    Feed *feed(const QString &pageId) const;
    // What the hub gives the feed of `pageId`: the rules bound to that page, read afresh on
    // every call and safe once the hub is gone.
    FeedContext feedContext(const QString &pageId);
    // The settings the hub was started with; null before start or once gone.
    AppSettings *settings() const;
    const Neighbours &neighbours() const { return m_neighbours; }
    // The hub's running loops (the configuration).
    int runningTasks() const;
    int subscriptionCount() const { return int(m_subscriptions.size()); }

    // ---- Secrets

    // A secret the pages keep, by its name (PageInfo::secrets); empty when none is set.
    QString secret(const QString &name) const;
    // Stores the secret `name` (saved to the secret store, debounced unless `debounce` is
    // false) and announces it when it changed.
    void setSecret(const QString &name, const QString &value, bool debounce = true);

    // ---- State

    const OptionalText &barDataURL() const { return m_barDataURL; }
    const OptionalText &barDataError() const { return m_barDataError; }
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

    // The bar fetched `page` under 600 s ago; a page on the home glance (PageInfo::onHome)
    // also while the home page is wanted.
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
    void start();
    // Ends every loop, subscription and feed but the Claude watch; keeps the pages' data and
    // hit times.
    void stop();
    // Wakes the hub's loops, every feed that waits and music polling.
    void poke();

    // Watches Claude Code's sessions for one waiting for the user. Started once; stop() and
    // start() leave it running.
    void startClaudeWatch();
    bool claudeWatchRunning() const { return m_claudeWatchTask.isRunning(); }
    // Starts the local data server for the companion apps and its beacon.
    void startBarDataServer();
    // The loop that pushes the configuration to the companion apps.
    void startConfigFeed();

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
        // Figures asked for within one tick of the kernel's CPU counters (100 a second) share
        // one reading: the counters cannot have moved, a new reading would give a load of 0,
        // and a burst of requests costs one read of /proc instead of one each.
        std::chrono::milliseconds figuresSharedFor{10};
        std::function<int()> diskUsedPercent;      // the home folder's volume; empty: 0
        std::function<std::optional<QString>()> findAdb; // AdbBridge::find()
        QString folder;                            // the pages' own files (Store::defaultFolder())
        // The model's music state and the player (AppleMusic::run).
        std::function<AppleMusic::NowPlaying()> nowPlaying;
        std::function<void(const AppleMusic::NowPlaying &)> setNowPlaying;
        std::function<void(const QString &script)> runMusic;
        // The bar's installed apps and the ones the user turned off.
        std::function<QList<DiveVezSession::AppInfo>()> barApps;
        std::function<QSet<QString>()> turnedOffApps;
        // The user's browser; empty: nothing opens (no desktop to open it on).
        std::function<bool(const QUrl &)> openUrl;
    };
    void setRoad(Road road) { m_road = std::move(road); }
    const Road &road() const { return m_road; }

    // The path split at "/", empty pieces dropped.
    static QStringList pathPieces(const QString &path);
    // The answer to a GET or HEAD of `path` from the answers made ahead, on any thread and
    // without the main thread; none gives "404" (so does everything once the hub is gone).
    // The glance carries the monitor line when `cpuNow` is given.
    static std::optional<MonitorServer::Response> route(PageAnswers &answers, const QString &path,
                                                        const std::function<qint64()> &cpuNow = {});
    // While the glance is fetched, it is made again this often: its lines that follow the
    // clock or the model's state (the date, the music, the bar's apps) stay this fresh.
    static constexpr double glanceRemakeSeconds = 1;
    // The answer to a POST of `path`, its work queued on the main thread before it returns.
    // Never on the main thread.
    static std::optional<MonitorServer::Response> action(QPointer<BarPages> hub, const QString &path);
    // The action a path names, by its page's parser, without looking at any state.
    static PageInfo::ParsedAction parseAction(const QString &path);
    // The page's dictionary; none for a page whose feed is not built.
    std::optional<QJsonObject> data(const QString &page) const;
    // The home page's lines, app order and time.
    QJsonObject glance() const;
    // The companion packages, then the bar's own apps that are not screensavers, not
    // companions and not turned off: users' apps, then system apps, each by name.
    QStringList homeOrder() const;

    // Seconds between two configuration passes, after which an unchanged document is sent
    // again, and the pause after a wake-up.
    static constexpr double configCheckSeconds = 300;
    static constexpr double configRepeatSeconds = 1800;
    static constexpr double configSettleSeconds = 1;
    // The companion apps' configuration without its "mac" section.
    QJsonObject configDocument(const AppSettings &settings, const std::optional<WeatherPlace> &location) const;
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

Q_SIGNALS:
    // The secret `name` changed.
    void secretChanged(const QString &name);
    void barDataURLChanged();
    void barDataErrorChanged();
    // The model's now-playing state changed (the model connects it; feeds hear it through
    // FeedContext::onNowPlayingChanged).
    void nowPlayingChanged();

private:
    struct Figures;
    MonitorServer &dataServer() const;
    static MonitorServer::Route dataServerRoute(std::shared_ptr<Figures> figures, std::shared_ptr<PageAnswers> answers);
    // ---- Answers made ahead (BarPagesAnswers.cpp)
    // Wires the changes that outdate answers (made in the constructor).
    void setUpAnswers();
    // Makes every answer now and from here on whenever what it shows may change.
    void startAnswering();
    std::shared_ptr<const PageAnswers::Page> makePage(const QString &id) const;
    void publishAll();
    void publishPage(const QString &id);
    void publishGlance();
    // On the main thread after the bar fetched pages: wakes the loops, keeps the glance fresh.
    void takeFetches();
    void runBarDataLoop(CancelToken token);
    // Connections from the change signal of every setting to this hub's slot `slot` ("name()").
    QList<QMetaObject::Connection> connectEverySetting(AppSettings *settings, const char *slot);
    // A new loop handle in tasks, returning its token.
    CancelToken addTask();
    bool idle() const;
    // Seconds since the monotonic stamp `stampMs`.
    static double secondsSince(qint64 stampMs);
    // The secrets of the pages whose change wakes every feed, as they stand now.
    QStringList wakingSecrets() const;

private Q_SLOTS:
    void wakeConfig() { m_configWake.signal(); }
    void answersOutdated() { if (m_answering) m_allOutdated.start(); }

private:
    const AreaContext &m_context;
    Neighbours m_neighbours;
    Seams m_seams;
    Road m_road;
    QList<PageInfo> m_pages;
    WakeSignal m_hits;
    WakeSignal m_configWake;
    std::optional<QByteArray> m_pushedConfig;

    // The data road's answers and the bar's fetch times, shared with the data server.
    std::shared_ptr<PageAnswers> m_answers = std::make_shared<PageAnswers>();
    bool m_answering = false;  // the data server was started: answers are kept made
    QTimer m_allOutdated;      // a setting changed: every answer is made again
    QTimer m_glanceOutdated;   // a feed changed: the glance is made again
    QTimer m_glanceClock;      // the glance made again while it is fetched
    // Each subscription is the connections it is made of; dropping them ends it.
    std::vector<QList<QMetaObject::Connection>> m_subscriptions;
    std::vector<std::unique_ptr<LoopHandle>> m_tasks;
    QJsonObject m_barConfig;
    // The feeds in catalogue order, and their page ids in start order.
    std::vector<std::pair<QString, std::unique_ptr<Feed>>> m_feeds;
    QStringList m_startOrder;
    bool m_attached = false; // start has given it the model's neighbours
    QPointer<AppSettings> m_settings;
    std::optional<qint64> m_pushedAt;
    LoopHandle m_claudeWatchTask;
    LoopHandle m_barDataTask;

    QHash<QString, QString> m_secrets;
    OptionalText m_barDataURL;
    OptionalText m_barDataError;
};
