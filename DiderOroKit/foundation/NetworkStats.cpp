#include "foundation/NetworkStats.h"
#include "foundation/KitLogging.h"
#include "foundation/ProcText.h"

#include "foundation/Timing.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
constexpr quint32 kLoopbackFlag = 0x8; // IFF_LOOPBACK
// /proc/net/dev columns after "name:": receive bytes first, transmit bytes ninth.
constexpr int kReceivedColumn = 0;
constexpr int kSentColumn = 8;

// How much a counter grew; a counter that went back (interface gone) grew by nothing.
quint64 grownBy(quint64 now, quint64 before)
{
    return now >= before ? now - before : 0;
}
} // namespace

NetworkStats::NetworkStats(QString procRoot, QString sysRoot, Clock clock, std::chrono::milliseconds sharedFor)
    : m_procRoot(std::move(procRoot))
    , m_sysRoot(std::move(sysRoot))
    , m_clock(clock ? std::move(clock) : Clock(&Timing::monotonicMs))
    , m_netDev(m_procRoot + QStringLiteral("/net/dev"))
    , m_reading(sharedFor)
{
}

const QStringList &NetworkStats::excludedPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("lo"),     QStringLiteral("veth"), QStringLiteral("docker"), QStringLiteral("br-"),
        QStringLiteral("virbr"),  QStringLiteral("tun"),  QStringLiteral("tap"),    QStringLiteral("wg"),
    };
    return prefixes;
}

bool NetworkStats::isCounted(const QString &name)
{
    for (const QString &prefix : excludedPrefixes()) {
        if (name.startsWith(prefix))
            return false;
    }
    return true;
}

bool NetworkStats::isLoopbackOrBridge(const QString &name) const
{
    const QString folder = m_sysRoot + QStringLiteral("/class/net/") + name;
    if (QFileInfo(folder + QStringLiteral("/bridge")).isDir())
        return true;
    QFile flags(folder + QStringLiteral("/flags"));
    if (!flags.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const quint32 value = flags.readAll().trimmed().toUInt(&ok, 0);
    return ok && (value & kLoopbackFlag);
}

NetworkStats::Totals NetworkStats::totals() const
{
    Totals totals;
    const QByteArray text = m_netDev.read();
    if (text.isEmpty()) {
        qCDebug(lcNetworkStats) << "cannot read" << m_netDev.path();
        return totals;
    }
    QHash<QString, Kind> seen;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.first(colon).trimmed());
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String("..") || !isCounted(name))
            continue;
        ProcText::Fields columns(line.sliced(colon + 1));
        std::optional<quint64> received;
        std::optional<quint64> sent;
        for (int column = 0; column <= kSentColumn; ++column) {
            const QByteArrayView field = columns.next();
            if (column == kReceivedColumn)
                received = ProcText::number(field);
            else if (column == kSentColumn)
                sent = ProcText::number(field);
        }
        if (!received || !sent || !countedKind(name, *received, seen))
            continue;
        totals.received += *received;
        totals.sent += *sent;
    }
    QMutexLocker lock(&m_kindsLock);
    m_kinds = std::move(seen); // names no longer listed are forgotten
    return totals;
}

bool NetworkStats::countedKind(const QString &name, quint64 received, QHash<QString, Kind> &seen) const
{
    std::optional<Kind> known;
    {
        QMutexLocker lock(&m_kindsLock);
        const auto found = m_kinds.constFind(name);
        if (found != m_kinds.cend() && received >= found->received)
            known = *found;
    }
    Kind kind = known.value_or(Kind{!isLoopbackOrBridge(name), 0});
    kind.received = received;
    seen.insert(name, kind);
    return kind.counted;
}

NetworkStats::Sample NetworkStats::sample()
{
    return m_reading.take([this] { return measure(); });
}

NetworkStats::Sample NetworkStats::measure()
{
    QMutexLocker lock(&m_lock);
    const Totals now = totals();
    const qint64 nowMs = m_clock();
    Sample sample;
    if (m_prevTimeMs && nowMs > *m_prevTimeMs) {
        const double elapsed = double(nowMs - *m_prevTimeMs) / 1000.0;
        sample.downBytesPerSec = double(grownBy(now.received, m_prevIn)) / elapsed;
        sample.upBytesPerSec = double(grownBy(now.sent, m_prevOut)) / elapsed;
    }
    m_prevIn = now.received;
    m_prevOut = now.sent;
    m_prevTimeMs = nowMs;
    return sample;
}
