#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskCache.h"
#include "feeds/cask/WhiskyStats.h"
#include "foundation/CancelToken.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

class FeedHttp;
class WhiskyStatsClient;

// The cask page: the user's whisky collection ("cask.json") valued at auction prices from
// Whiskystats, whose answers are kept per whisky in "cask-cache.json". A loop prices at most
// one whisky a minute, the one due longest, and spends the key's monthly credits within the
// hard limit and, for the passes it schedules itself, at the monthly pace. The settings pane
// prices by hand, reads the balance and saves the collection; the bottle editor searches.
// The key is the hub's secret "whiskystats". Main thread only.
class CaskFeed : public Feed
{
    Q_OBJECT
public:
    using Entry = CaskCache::Entry;
    using Cache = CaskCache;
    struct Batch {
        int done = 0;
        int total = 0;
        friend bool operator==(const Batch &, const Batch &) = default;
    };

    static constexpr double passSeconds = 60;
    static constexpr double spendGapSeconds = 900;
    static constexpr int searchCredits = 1;
    static constexpr int pricingCredits = 10;
    static constexpr int lotsCredits = 7;

    // Where the files are (the app's folder when empty), where Whiskystats is (the real API
    // when empty) and the HTTP client (one of the feed's own when null; else it outlives the
    // feed).
    struct Seams {
        QString folder;
        QUrl base;
        FeedHttp *http; // null when value-initialised
    };

    explicit CaskFeed(FeedContext context, Seams seams = {});
    ~CaskFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return nullptr; }
    // Reads "cask.json" again when it changed on disk.
    void refreshNow() override;
    QJsonObject snapshot() const override;
    OptionalText lastError() const override { return m_fileError ? m_fileError : m_lastError; }

    // The collection and the cache.
    const QList<CaskBottle> &bottles() const { return m_bottles; }
    const OptionalText &fileError() const { return m_fileError; }
    const Cache &cache() const { return m_cache; }
    const OptionalText &pricingError() const { return m_lastError; }
    const OptionalText &note() const { return m_note; }
    const std::optional<QString> &busy() const { return m_busy; }
    const std::optional<Batch> &batch() const { return m_batch; }
    QString bottlesPath() const;
    QString cachePath() const;
    // The Whisky IDs not priced yet, each once, in collection order.
    QStringList unpriced() const;

    // Rereads "cask.json".
    void reloadBottles();
    // Writes the collection; on success rereads it and drops the cache entries of whiskies
    // no longer in it. The failure's description when it could not be written.
    std::optional<QString> saveBottles(const QList<CaskBottle> &bottles);
    // Writes the cache; a failure is left for the next write.
    void saveCache();
    // The lots switch (saved at once).
    void setLots(bool on);

    // The key now, trimmed; empty without one.
    QString key() const;
    // Prices one whisky now, unpaced, unless no key is set or a refresh is under way.
    void refreshNow(const QString &whiskyId);
    // Prices every unpriced whisky in turn, stopping at the hard credit limit.
    void fetchUnpriced();
    // Reads the balance.
    QCoro::Task<> checkCredits();
    // The bottle search for the editor (1 credit); throws WhiskyStats::Failure.
    QCoro::Task<QList<WhiskyStats::Hit>> search(QString text);

    // Days between two refreshes of one whisky.
    int refreshDays() const;
    static int refreshDays(qsizetype whiskies, const Cache &cache);
    // The credits that may have been spent by `now` in the balance's cycle.
    static qint64 pacedAllowance(const WhiskyStats::Credits &credits, const QDateTime &now);
    // The whisky due longest, none when none is due.
    std::optional<QString> nextDue() const;

    // Private write: the folder is made, then the file written owner-only from the start.
    // The failure's description, none on success.
    static std::optional<QString> writePrivate(const QByteArray &bytes, const QString &path);
    // The day as people read it ("14 Mar", "14 Mar 2025"); the text itself when no day.
    static QString shortDate(const QString &dayText);
    // The day and short month of `moment` in the user's locale, with the year when asked.
    static QString dayMonth(const QDateTime &moment, bool withYear);
    // The value of the first point not after `day` (text order); none without one.
    static std::optional<double> value(const QString &day, const QList<WhiskyStats::Point> &history);
    struct Spark {
        QDateTime from;
        QList<double> values;
    };
    // Up to `points` values spread over the last `months` months (or since the oldest point).
    static Spark spark(const QList<WhiskyStats::Point> &history, int months, int points, const QDateTime &now);

private:
    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refresh(QString whiskyId, QString key, bool scheduled);
    QCoro::Task<> runBatch(QStringList ids, QString key);
    QCoro::Task<WhiskyStats::Credits> checkBudget(int needed, bool scheduled, QString key);
    bool wanted() const;
    std::optional<QDateTime> bottlesStamp() const;
    void clearMemo() const { m_memo.reset(); }
    QJsonObject buildCard(bool hasKey) const;

    FeedContext m_context;
    QString m_folder;
    FeedHttp *m_http;
    std::unique_ptr<WhiskyStatsClient> m_client;

    QList<CaskBottle> m_bottles;
    OptionalText m_fileError;
    Cache m_cache;
    OptionalText m_lastError;
    OptionalText m_note;
    std::optional<QString> m_busy;
    std::optional<Batch> m_batch;
    std::optional<QDateTime> m_fileStamp;
    std::optional<WhiskyStats::Failure> m_lastBudgetStop;
    // Files that did not decode are copied aside once, before the first overwrite.
    bool m_bottlesUnreadable = false;
    bool m_cacheUnreadable = false;
    struct Memo {
        QString stamp;
        QJsonObject card;
    };
    mutable std::optional<Memo> m_memo;
    bool m_ending = false;

    // Cancelled when the feed goes: ends the requests of refreshes it started.
    LoopHandle m_life;
    LoopHandle m_loop;
};
