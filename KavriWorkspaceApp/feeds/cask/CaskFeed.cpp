#include "feeds/cask/CaskFeed.h"

#include "feeds/FeedDays.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/cask/CaskPage.h"
#include "feeds/cask/WhiskyStatsClient.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

using WhiskyStats::Failure;

Q_LOGGING_CATEGORY(lcCask, "quillmor.cask")

namespace {
constexpr qint64 kCaskNotFoundRetrySeconds = 7 * 86400;
constexpr qint64 kCaskRetrySeconds = 6 * 3600;

} // namespace

CaskFeed::CaskFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_folder(seams.folder.isEmpty() ? Store::defaultFolder() : seams.folder)
    , m_http(seams.http ? seams.http : new FeedHttp(this))
    , m_client(std::make_unique<WhiskyStatsClient>(m_http, seams.base))
{
    m_life.restart();
    QFile file(cachePath());
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<Cache> read = Cache::decode(file.readAll()))
            m_cache = *read;
        else
            m_cacheUnreadable = true;
    }
    reloadBottles();
}

CaskFeed::~CaskFeed()
{
    m_ending = true;
    m_loop.cancel();
    m_life.cancel();
}

QString CaskFeed::bottlesPath() const
{
    return m_folder + QStringLiteral("/cask.json");
}

QString CaskFeed::cachePath() const
{
    return m_folder + QStringLiteral("/cask-cache.json");
}

QString CaskFeed::key() const
{
    return CaskPage::key(m_context).trimmed();
}

bool CaskFeed::wanted() const
{
    return m_context.installedOrWanted && m_context.installedOrWanted();
}

std::optional<QDateTime> CaskFeed::bottlesStamp() const
{
    const QFileInfo info(bottlesPath());
    return info.exists() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt;
}

void CaskFeed::reloadBottles()
{
    const std::optional<QDateTime> stamp = bottlesStamp();
    QFile file(bottlesPath());
    m_bottles.clear();
    m_fileError.reset();
    m_bottlesUnreadable = false;
    if (file.open(QIODevice::ReadOnly)) {
        const auto decoded = CaskBottles::decode(file.readAll());
        if (const auto *bottles = std::get_if<QList<CaskBottle>>(&decoded)) {
            m_bottles = *bottles;
        } else {
            m_fileError = QStringLiteral("cask.json: ") + std::get<QString>(decoded);
            m_bottlesUnreadable = true;
        }
    }
    m_fileStamp = stamp;
    clearMemo();
    Q_EMIT changed();
}

std::optional<QString> CaskFeed::writePrivate(const QByteArray &bytes, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 could not be made.").arg(folder);
    if (!Store::writePrivate(bytes, path))
        return QStringLiteral("%1 could not be written.").arg(QFileInfo(path).fileName());
    return std::nullopt;
}

std::optional<QString> CaskFeed::saveBottles(const QList<CaskBottle> &bottles)
{
    // A file that did not decode is the user's own: a copy is kept before it is replaced.
    if (m_bottlesUnreadable && !Store::setAside(bottlesPath(), lcCask()))
        return QStringLiteral("cask.json could not be copied aside before it is replaced.");
    if (std::optional<QString> failed = writePrivate(CaskBottles::encode(bottles), bottlesPath()))
        return failed;
    reloadBottles();
    // Pruning while the collection does not read would throw away prices that cost credits.
    if (m_fileError)
        return std::nullopt;
    QSet<QString> kept;
    for (const CaskBottle &bottle : std::as_const(m_bottles))
        kept.insert(bottle.whiskyId);
    bool dropped = false;
    for (auto it = m_cache.entries.begin(); it != m_cache.entries.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            it = m_cache.entries.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        saveCache();
    return std::nullopt;
}

void CaskFeed::saveCache()
{
    clearMemo();
    if (m_cacheUnreadable) {
        if (!Store::setAside(cachePath(), lcCask()))
            return; // tried again at the next write; the old file stays until then
        m_cacheUnreadable = false;
    }
    writePrivate(m_cache.encode(), cachePath());
    Q_EMIT changed();
}

void CaskFeed::setLots(bool on)
{
    m_cache.lots = on;
    saveCache();
}

QStringList CaskFeed::unpriced() const
{
    QStringList ids;
    for (const CaskBottle &bottle : m_bottles) {
        if (ids.contains(bottle.whiskyId))
            continue;
        const auto entry = m_cache.entries.constFind(bottle.whiskyId);
        if (entry == m_cache.entries.cend() || !entry->pricing)
            ids.append(bottle.whiskyId);
    }
    return ids;
}

int CaskFeed::refreshDays(qsizetype whiskies, const Cache &cache)
{
    const double limit = cache.credits ? double(std::max<qint64>(1, cache.credits->limit)) : 500.0;
    const double perRefresh = cache.lotsOn() ? pricingCredits + lotsCredits : pricingCredits;
    const double days = std::ceil(double(whiskies) * 30.0 * perRefresh / limit);
    return int(std::clamp(days, 7.0, double(std::numeric_limits<int>::max())));
}

int CaskFeed::refreshDays() const
{
    QSet<QString> ids;
    for (const CaskBottle &bottle : m_bottles)
        ids.insert(bottle.whiskyId);
    return refreshDays(ids.size(), m_cache);
}

qint64 CaskFeed::pacedAllowance(const WhiskyStats::Credits &credits, const QDateTime &now)
{
    const qint64 limit = std::max<qint64>(0, credits.limit);
    const std::optional<QDateTime> end = credits.cycle ? FeedDays::day(*credits.cycle) : std::nullopt;
    if (!end)
        return limit;
    const QDateTime start = end->addMonths(-1);
    if (!start.isValid() || start.msecsTo(*end) <= 0)
        return limit;
    const double f = double(start.msecsTo(now)) / double(start.msecsTo(*end));
    const double share = !(f >= 0) ? 0.25 : f >= 1 ? 1.0 : std::min(f + 0.25, 1.0);
    const double allowed = std::trunc(share * double(limit));
    return allowed >= 9.2e18 ? limit : qint64(allowed);
}

std::optional<QString> CaskFeed::nextDue() const
{
    const QDateTime now = Timing::now();
    const qint64 every = qint64(refreshDays()) * 86400;
    std::optional<QString> kept;
    std::optional<QDateTime> keptDue; // none: the distant past
    QSet<QString> seen;
    for (const CaskBottle &bottle : m_bottles) {
        if (seen.contains(bottle.whiskyId))
            continue;
        seen.insert(bottle.whiskyId);
        const Entry entry = m_cache.entries.value(bottle.whiskyId);
        if (entry.retryAt && *entry.retryAt > now)
            continue;
        const std::optional<QDateTime> due = entry.pricedAt ? std::optional<QDateTime>(entry.pricedAt->addSecs(every)) : std::nullopt;
        if (due && *due > now)
            continue;
        const bool earlier = !kept || (keptDue && (!due || *due < *keptDue));
        if (earlier) {
            kept = bottle.whiskyId;
            keptDue = due;
        }
    }
    return kept;
}

void CaskFeed::start()
{
    run(m_loop.restart());
}

void CaskFeed::stop()
{
    m_loop.cancel();
}

void CaskFeed::refreshNow()
{
    if (bottlesStamp() != m_fileStamp)
        reloadBottles();
}

QCoro::Task<> CaskFeed::run(CancelToken cancel)
{
    const QPointer<CaskFeed> self(this);
    while (self && !cancel.isCancelled()) {
        auto pausing = FeedWaits::pause(passSeconds, cancel);
        co_await std::move(pausing);
        if (!self || cancel.isCancelled())
            co_return;
        if (bottlesStamp() != m_fileStamp)
            reloadBottles();
        const QString currentKey = key();
        if (currentKey.isEmpty() || !wanted() || m_busy || m_batch)
            continue;
        if (m_cache.lastSpend && m_cache.lastSpend->msecsTo(Timing::now()) < qint64(spendGapSeconds * 1000))
            continue;
        if (const std::optional<QString> due = nextDue()) {
            auto refreshing = refresh(*due, currentKey, true);
            co_await std::move(refreshing);
        }
    }
}

QCoro::Task<WhiskyStats::Credits> CaskFeed::checkBudget(int needed, bool scheduled, QString key)
{
    auto reading = m_client->credits(key, m_life.token());
    const WhiskyStats::Credits credits = co_await std::move(reading);
    if (m_ending)
        throw CancelledError();
    m_cache.credits = credits;
    const qint64 wants = WhiskyStats::saturatingSum(credits.usage, needed);
    if (credits.limit < wants) {
        const qint64 left = credits.left();
        const QString after = credits.cycle ? shortDate(*credits.cycle) : QStringLiteral("the cycle ends");
        throw Failure{Failure::Kind::budget, 0,
                      QStringLiteral("Stopped: %1 of %2 credits left. Prices refresh again after %3.").arg(left).arg(credits.limit).arg(after)};
    }
    if (scheduled && pacedAllowance(credits, Timing::now()) < wants) {
        throw Failure{Failure::Kind::paced, 0,
                      QStringLiteral("%1 credits used so far this cycle: the next refresh waits a little, to spread them over the month.").arg(credits.usage)};
    }
    co_return credits;
}

QCoro::Task<> CaskFeed::refresh(QString whiskyId, QString key, bool scheduled)
{
    const QPointer<CaskFeed> self(this);
    m_lastBudgetStop.reset();
    m_busy = whiskyId;
    Q_EMIT changed();
    Entry entry = m_cache.entries.value(whiskyId);
    try {
        auto budget = checkBudget(pricingCredits, scheduled, key);
        co_await std::move(budget);
        m_cache.lastSpend = Timing::now();
        auto pricing = m_client->pricing(whiskyId, key, m_life.token());
        const WhiskyStats::Pricing priced = co_await std::move(pricing);
        if (!self || m_ending)
            co_return;
        entry.pricing = priced;
        entry.pricedAt = Timing::now();
        entry.error.reset();
        entry.retryAt.reset();
        m_cache.entries.insert(whiskyId, entry);
        QString line = QStringLiteral("cask: prices for ") + whiskyId;
        if (priced.whiskyId != whiskyId)
            line += QStringLiteral(" (group ") + priced.whiskyId + QLatin1Char(')');
        WireLog::shared().log(QStringLiteral("--"), line);
        if (m_cache.lotsOn()) {
            auto lotsBudget = checkBudget(lotsCredits, scheduled, key);
            co_await std::move(lotsBudget);
            auto listing = m_client->lots(whiskyId, key, m_life.token());
            const QList<WhiskyStats::Lot> lots = co_await std::move(listing);
            if (!self || m_ending)
                co_return;
            entry.lots = lots;
            entry.lotsAt = Timing::now();
            m_cache.entries.insert(whiskyId, entry);
        }
        // A balance that does not read leaves the last one: without it the pace would
        // fall back to 500 credits and leave nothing due for weeks.
        try {
            auto reading = m_client->credits(key, m_life.token());
            const WhiskyStats::Credits credits = co_await std::move(reading);
            if (self && !m_ending)
                m_cache.credits = credits;
        } catch (const Failure &) {
        }
        if (!self || m_ending)
            co_return;
        m_lastError.reset();
        m_note.reset();
    } catch (const Failure &failure) {
        if (!self || m_ending)
            co_return;
        if (failure.kind == Failure::Kind::paced) {
            m_note = failure.text;
        } else if (failure.kind == Failure::Kind::budget) {
            m_lastError = failure.text;
            m_lastBudgetStop = failure;
        } else {
            const QString sentence = failure.sentence();
            entry.error = sentence;
            entry.retryAt = Timing::now().addSecs(failure.kind == Failure::Kind::notFound ? kCaskNotFoundRetrySeconds : kCaskRetrySeconds);
            m_cache.entries.insert(whiskyId, entry);
            m_lastError = whiskyId + QStringLiteral(": ") + sentence;
            WireLog::shared().log(QStringLiteral("--"), QStringLiteral("cask: ") + whiskyId + QStringLiteral(" failed: ") + sentence);
        }
    } catch (const CancelledError &) {
        co_return;
    }
    if (!self || m_ending)
        co_return;
    m_busy.reset();
    saveCache();
}

void CaskFeed::refreshNow(const QString &whiskyId)
{
    const QString currentKey = key();
    if (currentKey.isEmpty() || m_busy)
        return;
    refresh(whiskyId, currentKey, false);
}

void CaskFeed::fetchUnpriced()
{
    const QString currentKey = key();
    const QStringList ids = unpriced();
    if (currentKey.isEmpty() || m_busy || m_batch || ids.isEmpty())
        return;
    m_batch = Batch{0, int(ids.size())};
    Q_EMIT changed();
    runBatch(ids, currentKey);
}

QCoro::Task<> CaskFeed::runBatch(QStringList ids, QString key)
{
    const QPointer<CaskFeed> self(this);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto refreshing = refresh(ids.at(i), key, false);
        co_await std::move(refreshing);
        if (!self || m_ending)
            co_return;
        m_batch = Batch{int(i + 1), int(ids.size())};
        Q_EMIT changed();
        if (m_lastBudgetStop && m_lastBudgetStop->kind == Failure::Kind::budget)
            break;
    }
    m_batch.reset();
    Q_EMIT changed();
}

QCoro::Task<> CaskFeed::checkCredits()
{
    const QPointer<CaskFeed> self(this);
    const QString currentKey = key();
    if (currentKey.isEmpty())
        co_return;
    try {
        auto reading = m_client->credits(currentKey, m_life.token());
        const WhiskyStats::Credits credits = co_await std::move(reading);
        if (!self || m_ending)
            co_return;
        m_cache.credits = credits;
        if (m_lastError == Failure{Failure::Kind::key, 0, {}}.sentence())
            m_lastError.reset();
        saveCache();
    } catch (const Failure &failure) {
        if (!self || m_ending)
            co_return;
        m_lastError = failure.sentence();
        Q_EMIT changed();
    } catch (const CancelledError &) {
    }
}

QCoro::Task<QList<WhiskyStats::Hit>> CaskFeed::search(QString text)
{
    const QPointer<CaskFeed> self(this);
    const QString currentKey = key();
    if (currentKey.isEmpty())
        throw Failure{Failure::Kind::key, 0, {}};
    auto budget = checkBudget(searchCredits, false, currentKey);
    co_await std::move(budget);
    QList<WhiskyStats::Hit> hits;
    try {
        auto searching = m_client->search(text, currentKey, m_life.token());
        hits = co_await std::move(searching);
    } catch (const Failure &) {
        if (self && !m_ending)
            saveCache();
        throw;
    }
    if (!self || m_ending)
        throw CancelledError();
    try {
        auto reading = m_client->credits(currentKey, m_life.token());
        const WhiskyStats::Credits credits = co_await std::move(reading);
        if (self && !m_ending)
            m_cache.credits = credits;
    } catch (const Failure &) {
    }
    if (!self || m_ending)
        throw CancelledError();
    saveCache();
    co_return hits;
}
