#include "hub/BarPages.h"

#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "core/AppSettings.h"
#include "core/PowerState.h"
#include "core/Published.h"
#include "foundation/Timing.h"
#include "hub/ClaudeReads.h"
#include "feeds/PageCatalogue.h"
#include "hub/FeedWiring.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>

namespace {

const QString linearName = QStringLiteral("linear");
const QString aisstreamName = QStringLiteral("aisstream");
const QString whiskystatsName = QStringLiteral("whiskystats");

} // namespace

ConfigFilesNotifier &ConfigFilesNotifier::shared()
{
    static ConfigFilesNotifier notifier;
    return notifier;
}

BarPages::BarPages(const AreaContext &context, Neighbours neighbours, Seams seams, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_neighbours(std::move(neighbours))
    , m_seams(std::move(seams))
    , m_claude{{QStringLiteral("sessions"), QJsonArray()},
               {QStringLiteral("tokens"), QString()},
               {QStringLiteral("active"), 0},
               {QStringLiteral("waiting"), 0}}
    , m_calendar{{QStringLiteral("days"), QJsonArray()}}
    , m_music{{QStringLiteral("playing"), false}, {QStringLiteral("hasTrack"), false}}
    , m_linear{{QStringLiteral("issues"), QJsonArray()}, {QStringLiteral("hasKey"), false}}
    , m_linearKey(context.store->loadSecret(linearName).value_or(QString()))
    , m_aisstreamKey(context.store->loadSecret(aisstreamName).value_or(QString()))
    , m_whiskystatsKey(context.store->loadSecret(whiskystatsName).value_or(QString()))
{
    if (!m_seams.idle)
        m_seams.idle = [] { return PowerState::shared().idle(); };
    if (!m_seams.nowPlaying)
        m_seams.nowPlaying = [] { return AppleMusic::nowPlaying(); };
    if (!m_seams.currentArtwork)
        m_seams.currentArtwork = [] { return AppleMusic::currentArtwork(); };
    if (!m_seams.upcoming)
        m_seams.upcoming = &CalendarSource::upcoming;
    if (!m_seams.calendarAuthorization)
        m_seams.calendarAuthorization = &CalendarSource::authorization;
    if (!m_seams.claudeReads)
        m_seams.claudeReads = std::make_shared<ClaudeReads>();

    // The feeds of the table, in field order; a page without a row has none.
    const QList<FeedTable::Row> &rows = m_seams.feeds ? *m_seams.feeds : FeedTable::rows();
    for (const QString &page : FeedTable::fieldOrder()) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const FeedTable::Row &r) { return r.pageId == page; });
        if (row == rows.end() || !row->make)
            continue;
        m_feeds.emplace(page, row->make());
        m_feedStarts.emplace(page, row->start);
        m_feedOrder.append(page);
    }

    // Another bar has other companion apps: what went to the last one goes again.
    connect(context.announcements, &AreaSignals::selectionChanged, this, &BarPages::pushConfigAgain);
}

void BarPages::pushConfigAgain()
{
    setPushedConfig(std::nullopt);
    m_configWake.signal();
}

BarPages::~BarPages() = default;

void BarPages::assignKey(QString &member, const QString &value, const QString &name, void (BarPages::*changed)())
{
    m_context.store->saveSecret(value, name, true);
    Published::assign(this, member, value, changed);
}

void BarPages::setLinearKey(const QString &value) { assignKey(m_linearKey, value, linearName, &BarPages::linearKeyChanged); }
void BarPages::setAisstreamKey(const QString &value) { assignKey(m_aisstreamKey, value, aisstreamName, &BarPages::aisstreamKeyChanged); }
void BarPages::setWhiskystatsKey(const QString &value) { assignKey(m_whiskystatsKey, value, whiskystatsName, &BarPages::whiskystatsKeyChanged); }
void BarPages::setLinearError(const OptionalText &value) { Published::assign(this, m_linearError, value, &BarPages::linearErrorChanged); }
void BarPages::setBarDataURL(const OptionalText &value) { Published::assign(this, m_barDataURL, value, &BarPages::barDataURLChanged); }
void BarPages::setBarDataError(const OptionalText &value) { Published::assign(this, m_barDataError, value, &BarPages::barDataErrorChanged); }

// ---- Tables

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
        if (!page.served && page.id != QLatin1String("monitor"))
            pages.insert(page.id);
    }
    return pages;
}

const QHash<QString, QString> &BarPages::feedOf()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("claude"), QStringLiteral("claude")},
        {QStringLiteral("music"), QStringLiteral("claude")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
    };
    return table;
}

AppSettings *BarPages::settings() const
{
    return m_settings;
}

Feed *BarPages::feed(const QString &pageId) const
{
    const auto found = m_feeds.find(pageId);
    return found == m_feeds.end() ? nullptr : found->second.get();
}

int BarPages::runningTasks() const
{
    return int(std::count_if(m_tasks.begin(), m_tasks.end(), [](const auto &task) { return task->isRunning(); }));
}

// ---- Page rules

double BarPages::secondsSince(qint64 stampMs)
{
    return double(Timing::monotonicMs() - stampMs) / 1000.0;
}

std::optional<double> BarPages::secondsSinceHit(const QString &page) const
{
    const auto found = m_lastHit.constFind(page);
    if (found == m_lastHit.constEnd())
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
    // The home page shows a calendar and a Claude summary line.
    if (page == QLatin1String("calendar") || page == QLatin1String("claude"))
        return homeWanted();
    return false;
}

bool BarPages::idle() const
{
    return m_seams.idle();
}

bool BarPages::dormant() const
{
    if (!m_attached)
        return false;
    const OptionalBool screenOn = m_neighbours.barScreenOn ? m_neighbours.barScreenOn() : std::nullopt;
    if (screenOn.value_or(true) && !idle())
        return false;
    if (m_lastHit.isEmpty())
        return true;
    const qint64 latest = *std::max_element(m_lastHit.constBegin(), m_lastHit.constEnd());
    return secondsSince(latest) > dormantAfterSeconds;
}

void BarPages::recordHit(const QString &page)
{
    m_lastHit.insert(page, Timing::monotonicMs());
    poke();
}

// ---- Operations

CancelToken BarPages::addTask()
{
    m_tasks.push_back(std::make_unique<LoopHandle>());
    return m_tasks.back()->restart();
}

void BarPages::poke()
{
    m_hits.signal();
    for (const QString &page : std::as_const(m_feedOrder)) {
        if (WakeSignal *wake = feed(page)->wake())
            wake->signal();
    }
    if (m_attached && m_neighbours.wakeMusic)
        m_neighbours.wakeMusic();
}

void BarPages::start(AppSettings *settings)
{
    stop();
    m_attached = true;
    m_settings = settings;

    const FeedWiring wiring(this);
    for (const QString &page : FeedTable::startOrder()) {
        const auto found = m_feedStarts.find(page);
        if (found != m_feedStarts.end() && found->second)
            found->second(*feed(page), wiring);
    }

    // A new key pair pokes, so the Linear loop and the haven feed take a new key at once;
    // the pair as it stands now, and a pair equal to the last one, poke nothing.
    auto lastPair = std::make_shared<std::pair<QString, QString>>(m_linearKey, m_aisstreamKey);
    const auto keysChanged = [this, lastPair] {
        std::pair<QString, QString> pair{m_linearKey, m_aisstreamKey};
        if (pair == *lastPair)
            return;
        *lastPair = std::move(pair);
        poke();
    };
    m_subscriptions.push_back({connect(this, &BarPages::linearKeyChanged, this, keysChanged),
                               connect(this, &BarPages::aisstreamKeyChanged, this, keysChanged)});

    // Every change of a setting may change the configuration document.
    QList<QMetaObject::Connection> settingChanges;
    if (settings) {
        const QMetaObject *meta = settings->metaObject();
        const QMetaMethod wake = metaObject()->method(metaObject()->indexOfSlot("wakeConfig()"));
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                settingChanges.append(connect(settings, property.notifySignal(), this, wake));
        }
    }
    m_subscriptions.push_back(settingChanges);

    m_subscriptions.push_back({connect(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed, this,
                                       &BarPages::wakeConfig, Qt::QueuedConnection)});

    startLinearFeed();
    startConfigFeed(settings);
    startClaudeMusicLoop();
    startHomeWeatherLoop();
    startCalendarLoop();
}

std::optional<QByteArray> BarPages::jpeg(const QImage &image, int side)
{
    if (image.isNull() || side <= 0)
        return std::nullopt;
    const QImage square = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (square.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(square) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void BarPages::startClaudeWatch(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void BarPages::stop()
{
    for (const auto &task : m_tasks)
        task->cancel();
    m_tasks.clear();

    for (const auto &subscription : m_subscriptions) {
        for (const QMetaObject::Connection &connection : subscription)
            disconnect(connection);
    }
    m_subscriptions.clear();

    for (const QString &page : std::as_const(m_feedOrder))
        feed(page)->stop();

    m_claudeWatchTask.cancel();
    m_barDataTask.cancel();
}

// ---- Served by the data road; empty until it comes

