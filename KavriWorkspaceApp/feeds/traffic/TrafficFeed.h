#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/traffic/Traffic.h"
#include "foundation/CancelToken.h"
#include "foundation/NetworkStats.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The Traffic page: how fast this computer receives and sends now, a chart of it over the
// chosen window, and which hosts, services and programs moved the most bytes. While the
// page is wanted it samples the interface counters every 5 s and, every 10 s, reads the TCP
// connection table with ss (Linux has no nettop) and adds what each connection moved since
// the run before. UDP has no per-socket counters without privileges: it shows in the rates
// and totals only. No packets are captured; reverse lookups of peers are the only queries.
// Main thread only.
class TrafficFeed : public Feed
{
    Q_OBJECT
public:
    struct Seams {
        QString ss = QStringLiteral("/usr/bin/ss");
        QString proc = QStringLiteral("/proc"); // "<pid>/comm" and "<pid>/exe"
        // The interface counters' rates since the last call; a NetworkStats of its own when empty.
        std::function<NetworkStats::Sample()> sample;
        // The service name of a port ("tcp" or "udp"); the system's services database when empty.
        Traffic::ServiceLookup serviceName;
        // The host name of an address, none without one; the system resolver when empty.
        std::function<QCoro::Task<std::optional<QString>>(QString address)> reverse;
    };

    explicit TrafficFeed(FeedContext context);
    TrafficFeed(FeedContext context, Seams seams);
    ~TrafficFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override {}
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    static constexpr double stepWait = 5;
    static constexpr double idleWait = 600;
    // ss ends after one read of the table; this stops one that hangs.
    static constexpr double ssTimeout = 8;
    static constexpr int lookupsPerRun = 12;
    static constexpr int maxNames = 3000;
    static constexpr int maxAppNames = 2000;
    static constexpr int listRows = 8;
    static constexpr double liveBytesPerSec = 1000000;

private:
    friend struct TrafficFeedTestAccess;

    struct Rate {
        QDateTime at;
        double down = 0;
        double up = 0;
    };
    struct Bucket {
        QDateTime at;
        Traffic::CounterTable hosts;
        Traffic::CounterTable services;
        Traffic::CounterTable programs;
    };

    bool wanted() const;
    qint64 window() const;
    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> step(CancelToken cancel);
    QCoro::Task<> sampleSs(QDateTime now, CancelToken cancel);
    void reset();
    QString programName(qint64 pid, const QString &printed);
    std::optional<QString> comm(qint64 pid) const;
    void resolve(const QStringList &addresses);
    QCoro::Task<> resolveBatch(QStringList batch);
    NetworkStats::Sample sampleRates();

    FeedContext m_context;
    Seams m_seams;
    std::unique_ptr<NetworkStats> m_stats;
    WakeSignal m_wake;
    LoopHandle m_loop;

    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    QList<Rate> m_rates;
    QList<Bucket> m_buckets;
    std::optional<Traffic::CounterTable> m_prevConns;
    QHash<QString, QString> m_connHost;
    QHash<QString, QString> m_names;
    QSet<QString> m_resolving;
    QHash<qint64, QString> m_appNames;
    qint64 m_tick = 0;
};
