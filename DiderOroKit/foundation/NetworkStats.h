#pragma once

#include "foundation/JoinedReading.h"
#include "foundation/ProcText.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Bytes received and sent over this computer's real network interfaces, from
// /proc/net/dev; loopback, bridges and virtual links (containers, VPN tunnels) are left
// out. Rates are measured between two calls on the same sampler, whichever thread made them.
class NetworkStats
{
public:
    struct Sample {
        double downBytesPerSec = 0;
        double upBytesPerSec = 0;
    };
    struct Totals {
        quint64 received = 0;
        quint64 sent = 0;
    };
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // `procRoot` holds "net/dev", `sysRoot` "class/net/<name>/…"; tests point them at
    // fixtures and pass their own clock (empty: the system's monotonic clock). A sample
    // younger than `sharedFor` (by the system's clock) is handed out again.
    explicit NetworkStats(QString procRoot = QStringLiteral("/proc"), QString sysRoot = QStringLiteral("/sys"),
                          Clock clock = {}, std::chrono::milliseconds sharedFor = {});
    NetworkStats(const NetworkStats &) = delete;
    NetworkStats &operator=(const NetworkStats &) = delete;

    // Any thread. The first call, and a call in the same clock instant as the last, give 0.
    // Callers that ask while another thread samples share that sample, as do those within
    // `sharedFor` of the last one.
    Sample sample();
    // The byte totals over the counted interfaces; leaves the sampler's state alone.
    Totals totals() const;

    // False for names of loopback, bridge and virtual interfaces.
    static bool isCounted(const QString &name);
    static const QStringList &excludedPrefixes();

private:
    // What sysfs says of one listed interface, kept while it stays listed: the folder and
    // flags are read again only for a new name or one whose counter went back (re-made).
    struct Kind {
        bool counted = false;
        quint64 received = 0;
    };

    bool isLoopbackOrBridge(const QString &name) const;
    bool countedKind(const QString &name, quint64 received, QHash<QString, Kind> &seen) const;
    Sample measure();

    const QString m_procRoot;
    const QString m_sysRoot;
    const Clock m_clock;
    mutable ProcText::File m_netDev;
    mutable QMutex m_kindsLock; // guards m_kinds
    mutable QHash<QString, Kind> m_kinds;
    JoinedReading<Sample> m_reading;
    QMutex m_lock; // guards the fields below across a whole sample
    quint64 m_prevIn = 0;
    quint64 m_prevOut = 0;
    std::optional<qint64> m_prevTimeMs;
};
