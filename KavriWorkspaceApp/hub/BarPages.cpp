/*
 * Builds the hub: it loads every declared secret, makes each page's feed with a FeedContext whose
 * rules read the hub afresh through a guarded pointer, and fixes the feeds' start order by rank.
 * The page rules (wanted, homeWanted, dormant) are derived from the fetch stamps kept in the
 * shared PageAnswers. start() and stop() bring the feeds, subscriptions and task loops up and
 * down; poke() wakes them. Two free helpers turn the model's place and weather operations into
 * optional results, so a failure reaches a feed as "none".
 */
#include "hub/BarPages.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "core/PowerState.h"
#include "core/Published.h"
#include "feeds/CalendarSource.h"
#include "feeds/ConfigFilesNotifier.h"
#include "feeds/PageCatalogue.h"
#include "foundation/Timing.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>

namespace {

const QString hubTasksPage = QStringLiteral("tasks");

// Fetched under `limit` seconds ago, strictly.
bool hubFetchedWithin(const BarPages &hub, const QString &page, double limit)
{
    // Strict: an age of exactly `limit` is not within it, and a page never fetched is not.
    const std::optional<double> age = hub.secondsSinceHit(page);
    return age && *age < limit;
}

QCoro::Task<std::optional<FeedContext::Place>> hubPlaceOf(QPointer<BarPages> hub)
{
    // Returns none when the hub is gone, or has no settings or no place resolver.
    if (!hub || !hub->settings() || !hub->neighbours().resolveLocation)
        co_return std::nullopt;
    QPointer<AppSettings> settings = hub->settings();
    try {
        const WeatherPlace place = co_await hub->neighbours().resolveLocation(settings.data());
        co_return FeedContext::Place{place.lat, place.lon, place.name};
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<FeedContext::Weather>> hubWeatherOf(QPointer<BarPages> hub)
{
    if (!hub || !hub->neighbours().currentWeather)
        co_return std::nullopt;
    QPointer<AppSettings> settings = hub->settings();
    // Without settings the request is metric. Example: imperial settings give false; missing
    // settings give true.
    const bool metric = !settings || settings->units() != AppSettings::Units::imperial;
    try {
        const OpenMeteo::Now now = co_await hub->neighbours().currentWeather(settings.data(), metric);
        // Only the sky's label and the temperature reach the feed.
        co_return FeedContext::Weather{now.sky.label(), now.temperature};
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

BarPages::BarPages(const AreaContext &context, Neighbours neighbours, Seams seams, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_neighbours(std::move(neighbours))
    , m_seams(std::move(seams))
    , m_pages(m_seams.catalogue ? *m_seams.catalogue : PageCatalogue::all())
{
    if (!m_seams.idle)
        m_seams.idle = [] { return PowerState::shared().idle(); };

    for (const PageInfo &page : std::as_const(m_pages)) {
        for (const QString &name : page.secrets)
            m_secrets.insert(name, context.store->loadSecret(name).value_or(QString()));
    }

    // The feeds in catalogue order; they start by rank, then in that order.
    QList<const PageInfo *> ranked;
    for (const PageInfo &page : std::as_const(m_pages)) {
        // Pages without a factory, or whose factory returns null, get no feed; feed() gives null
        // for them.
        if (!page.feed)
            continue;
        std::unique_ptr<Feed> made = page.feed(feedContext(page.id));
        if (!made)
            continue;
        m_feeds.emplace_back(page.id, std::move(made));
        ranked.append(&page);
    }
    // The sort is stable, so equal ranks keep catalogue order. Example: ranks 23, 10, 23 start the
    // 10 first, then the two 23s in catalogue order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const PageInfo *a, const PageInfo *b) { return a->startRank < b->startRank; });
    for (const PageInfo *page : std::as_const(ranked))
        m_startOrder.append(page->id);

    setUpAnswers();

    // Another bar has other companion apps: what went to the last one goes again.
    connect(context.announcements, &AreaSignals::selectionChanged, this, &BarPages::pushConfigAgain);
}

void BarPages::pushConfigAgain()
{
    // Clearing the stored document makes the next pass send it whatever it contains.
    setPushedConfig(std::nullopt);
    m_configWake.signal();
}

BarPages::~BarPages()
{
    m_answers->attach(nullptr, {}); // requests in flight answer "404" from here on
}

// ---- Secrets

QString BarPages::secret(const QString &name) const
{
    return m_secrets.value(name);
}

void BarPages::setSecret(const QString &name, const QString &value, bool debounce)
{
    // Saved even when the value is unchanged; only a change is announced.
    m_context.store->saveSecret(value, name, debounce);
    // A name absent from the table is announced even when set to empty, because value() also
    // returns empty for it.
    if (m_secrets.value(name) == value && m_secrets.contains(name))
        return;
    m_secrets.insert(name, value);
    Q_EMIT secretChanged(name);
}

QStringList BarPages::wakingSecrets() const
{
    QStringList values;
    // Collected in catalogue order and each page's secret order, so two lists can be compared
    // position by position.
    for (const PageInfo &page : m_pages) {
        if (!page.secretsWake)
            continue;
        for (const QString &name : page.secrets)
            values.append(secret(name));
    }
    return values;
}

void BarPages::setBarDataURL(const OptionalText &value) { Published::assign(this, m_barDataURL, value, &BarPages::barDataURLChanged); }
void BarPages::setBarDataError(const OptionalText &value) { Published::assign(this, m_barDataError, value, &BarPages::barDataErrorChanged); }

// ---- Tables

const PageInfo *BarPages::page(const QString &id) const
{
    // The first page with that id, or null.
    const auto found = std::find_if(m_pages.cbegin(), m_pages.cend(), [&](const PageInfo &page) { return page.id == id; });
    return found == m_pages.cend() ? nullptr : &*found;
}

QSet<QString> BarPages::macPages()
{
    const QStringList ids = PageCatalogue::servedIds();
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QSet<QString> BarPages::onBar()
{
    // The bar's own monitor page is neither: it reads this computer's figures directly.
    QSet<QString> pages;
    for (const PageInfo &page : PageCatalogue::all()) {
        // Leaves out served pages and the monitor page.
        if (!page.served && page.id != QLatin1String("monitor"))
            pages.insert(page.id);
    }
    return pages;
}

AppSettings *BarPages::settings() const
{
    // The guarded pointer reads null once the settings object is destroyed.
    return m_settings;
}

Feed *BarPages::feed(const QString &pageId) const
{
    const auto found = std::find_if(m_feeds.begin(), m_feeds.end(), [&](const auto &entry) { return entry.first == pageId; });
    return found == m_feeds.end() ? nullptr : found->second.get();
}

FeedContext BarPages::feedContext(const QString &pageId)
{
    const QPointer<BarPages> hub(this);
    // Copied: the installed rule holds once the hub is gone.
    const auto installed = m_neighbours.barAppVersion;
    // An empty version rule means nothing counts as installed.
    const auto isInstalled = [installed](const QString &page) { return installed && installed(page).has_value(); };
    FeedContext context;
    context.pageId = pageId;
    context.settings = [hub] { return hub ? hub->settings() : nullptr; };
    // A dormant hub wants nothing. Otherwise an installed companion app keeps its page wanted with
    // no fetches at all.
    context.pageWanted = [hub, isInstalled, pageId] {
        if (!hub || hub->dormant())
            return false;
        return isInstalled(pageId) || hubFetchedWithin(*hub, pageId, wantedSeconds);
    };
    // quickWanted also needs the hub awake; liveWanted looks only at a fetch within 120 s.
    context.quickWanted = [hub, pageId] { return hub && !hub->dormant() && hubFetchedWithin(*hub, pageId, dormantAfterSeconds); };
    context.liveWanted = [hub, pageId] { return hub && hubFetchedWithin(*hub, pageId, dormantAfterSeconds); };
    // Unlike pageWanted, this ignores dormancy.
    context.installedOrWanted = [hub, isInstalled, pageId] {
        return isInstalled(pageId) || (hub && hubFetchedWithin(*hub, pageId, wantedSeconds));
    };
    context.homeWanted = [hub] { return hub && hub->homeWanted(); };
    context.wanted = [hub](const QString &page) { return hub && hub->wanted(page); };
    context.secondsSinceHit = [hub](const QString &page) { return hub ? hub->secondsSinceHit(page) : std::nullopt; };
    context.dormant = [hub] { return hub && hub->dormant(); };
    context.hits = &m_hits;
    context.secret = [hub](const QString &name) { return hub ? hub->secret(name) : QString(); };
    // Debounced save; setSecretNow below saves without the delay.
    context.setSecret = [hub](const QString &name, const QString &value) {
        if (hub)
            hub->setSecret(name, value);
    };
    context.setSecretNow = [hub](const QString &name, const QString &value) {
        if (hub)
            hub->setSecret(name, value, false);
    };
    context.place = [hub] { return hubPlaceOf(hub); };
    context.weatherNow = [hub] { return hubWeatherOf(hub); };
    context.busy = [](QDateTime from, QDateTime to, QStringList ids) { return CalendarSource::busy(std::move(from), std::move(to), std::move(ids)); };
    context.nowPlaying = [hub] {
        return hub && hub->road().nowPlaying ? hub->road().nowPlaying() : AppleMusic::NowPlaying{};
    };
    context.setNowPlaying = [hub](const AppleMusic::NowPlaying &playing) {
        if (hub && hub->road().setNowPlaying)
            hub->road().setNowPlaying(playing);
    };
    context.onNowPlayingChanged = [hub](QObject *receiver, std::function<void()> react) {
        if (hub)
            QObject::connect(hub, &BarPages::nowPlayingChanged, receiver, std::move(react));
    };
    // Without a road runner, the script goes to the default runner.
    context.runMusic = [hub](const QString &script) {
        if (hub && hub->road().runMusic)
            hub->road().runMusic(script);
        else
            AppleMusic::run(script);
    };
    context.say = m_context.say;
    // False when the hub is gone or there is no opener.
    context.openUrl = [hub](const QUrl &url) { return hub && hub->road().openUrl && hub->road().openUrl(url); };
    return context;
}

int BarPages::runningTasks() const
{
    // Counts only handles whose loop is still running.
    return int(std::count_if(m_tasks.begin(), m_tasks.end(), [](const auto &task) { return task->isRunning(); }));
}

// ---- Page rules

double BarPages::secondsSince(qint64 stampMs)
{
    return double(Timing::monotonicMs() - stampMs) / 1000.0;
}

std::optional<double> BarPages::secondsSinceHit(const QString &page) const
{
    // Read from the answers object shared with the data server.
    const std::optional<qint64> found = m_answers->lastHitMs(page);
    if (!found)
        return std::nullopt;
    return secondsSince(*found);
}

bool BarPages::homeWanted() const
{
    const std::optional<double> age = secondsSinceHit(QStringLiteral("home"));
    return age && *age < wantedSeconds;
}

bool BarPages::wanted(const QString &page) const
{
    const std::optional<double> age = secondsSinceHit(page);
    if (age && *age < wantedSeconds)
        return true;
    // A page with a line on the home page is wanted while the home page is.
    const PageInfo *info = this->page(page);
    // An unknown page is never wanted through the home glance.
    return info && info->onHome && homeWanted();
}

bool BarPages::idle() const
{
    return m_seams.idle();
}

bool BarPages::dormant() const
{
    // Never dormant before start().
    if (!m_attached)
        return false;
    const OptionalBool screenOn = m_neighbours.barScreenOn ? m_neighbours.barScreenOn() : std::nullopt;
    // An unread screen state counts as on. While the screen is on and the computer busy, the hub
    // stays awake whatever the fetch times.
    if (screenOn.value_or(true) && !idle())
        return false;
    const QHash<QString, qint64> hits = m_answers->hits();
    // Started, but with no page ever fetched: dormant at once.
    if (hits.isEmpty())
        return true;
    const qint64 latest = *std::max_element(hits.constBegin(), hits.constEnd());
    // Example: a last fetch 130 s ago gives 130 > 120, so dormant; exactly 120 s is still awake.
    return secondsSince(latest) > dormantAfterSeconds;
}

void BarPages::recordHit(const QString &page)
{
    // Stamped before the poke, so woken feeds already see the new fetch.
    m_answers->stampHit(page);
    poke();
}

// ---- Operations

CancelToken BarPages::addTask()
{
    // stop() cancels and drops every handle made here.
    m_tasks.push_back(std::make_unique<LoopHandle>());
    return m_tasks.back()->restart();
}

void BarPages::poke()
{
    // Wakes the shared signal first, then each feed's own wake signal.
    m_hits.signal();
    for (const auto &[page, feed] : m_feeds) {
        if (WakeSignal *wake = feed->wake())
            wake->signal();
    }
    // Music polling is woken only after start().
    if (m_attached && m_neighbours.wakeMusic)
        m_neighbours.wakeMusic();
}

void BarPages::start()
{
    // Stopping first keeps a second start() from doubling the subscriptions and tasks.
    stop();
    m_attached = true;
    AppSettings *settings = m_context.settings;
    m_settings = settings;

    for (const QString &page : std::as_const(m_startOrder))
        feed(page)->start();

    // A new value of a waking secret pokes, so the feeds take a new key at once; the values
    // as they stand now, and values equal to the last ones, poke nothing.
    auto last = std::make_shared<QStringList>(wakingSecrets());
    m_subscriptions.push_back({connect(this, &BarPages::secretChanged, this, [this, last] {
        QStringList now = wakingSecrets();
        // Example: a secret outside the waking pages, or the same value saved again, leaves the
        // list equal and pokes nothing.
        if (now == *last)
            return;
        *last = std::move(now);
        poke();
    })});

    // Every change of a setting may change the configuration document.
    m_subscriptions.push_back(connectEverySetting(settings, "wakeConfig()"));

    // Queued, so file-change notices are handled on a later turn of the event loop.
    m_subscriptions.push_back({connect(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed, this,
                                       &BarPages::wakeConfig, Qt::QueuedConnection)});

    // Runs after the subscriptions are in place.
    startConfigFeed();
}

QList<QMetaObject::Connection> BarPages::connectEverySetting(AppSettings *settings, const char *slot)
{
    QList<QMetaObject::Connection> connections;
    if (!settings)
        return connections;
    const QMetaObject *meta = settings->metaObject();
    const QMetaMethod target = metaObject()->method(metaObject()->indexOfSlot(slot));
    // Starts at propertyOffset, so only AppSettings' own properties are wired, not those of its
    // base classes.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Properties without a change signal are skipped.
        if (property.hasNotifySignal())
            connections.append(connect(settings, property.notifySignal(), this, target));
    }
    return connections;
}

void BarPages::startClaudeWatch()
{
    // Started once for the life of the process: a second call keeps the running watch, and
    // neither stop() nor a restart of the hub ends it. The pages that keep a watch (the
    // Claude page's waiting sessions) run it on this one token.
    if (m_claudeWatchTask.isRunning())
        return;
    // Every page's watch shares this one token.
    const CancelToken token = m_claudeWatchTask.restart();
    for (const PageInfo &page : m_pages) {
        if (page.watch)
            page.watch(m_context.settings, token);
    }
}

void BarPages::stop()
{
    // Cancelled before the handles are dropped, so no loop is left without its handle still
    // running.
    for (const auto &task : m_tasks)
        task->cancel();
    m_tasks.clear();

    for (const auto &subscription : m_subscriptions) {
        for (const QMetaObject::Connection &connection : subscription)
            disconnect(connection);
    }
    m_subscriptions.clear();

    // Feeds stay owned by the hub; start() starts them again.
    for (const auto &[page, feed] : m_feeds)
        feed->stop();

    // The Claude watch is not the hub's to stop: it runs for the life of the process.
    m_barDataTask.cancel();
}
