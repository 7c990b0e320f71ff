#include "foundation/SystemStats.h"
#include "foundation/KitLogging.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>

namespace {
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr double kGB = 1e9;

struct Ticks {
    quint64 busy = 0;
    quint64 total = 0;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The summed "cpu" line: user nice system idle iowait irq softirq steal (guest time is
// already part of user). Waiting for I/O counts as idle, interrupts and steal as busy.
std::optional<Ticks> readTicks(const QString &procRoot)
{
    const QByteArray text = readAll(procRoot + QStringLiteral("/stat"));
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0) != "cpu")
            continue;
        if (fields.size() < 5)
            return std::nullopt;
        // Older kernels write fewer columns; the missing ones stay 0.
        quint64 value[8] = {};
        for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
            bool ok = false;
            value[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        const quint64 busy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
        const quint64 idle = value[3] + value[4];
        return Ticks{busy, busy + idle};
    }
    return std::nullopt;
}

// A "Name:   1234 kB" line of /proc/meminfo in bytes.
std::optional<quint64> meminfoBytes(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key + ':'))
            continue;
        const QList<QByteArray> fields = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const quint64 kib = fields.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}
} // namespace

SystemStats::SystemStats(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

SystemStats::Sample SystemStats::sample()
{
    return m_reading.take([this] { return measure(); });
}

SystemStats::Sample SystemStats::measure()
{
    Sample sample;
    sample.cpuPercent = cpuPercent();
    fillMemory(sample);
    return sample;
}

double SystemStats::cpuPercent()
{
    const std::optional<Ticks> ticks = readTicks(m_procRoot);
    if (!ticks) {
        qCDebug(lcSystemStats) << "no CPU ticks in" << m_procRoot;
        return 0;
    }
    QMutexLocker lock(&m_lock);
    const bool first = m_prevTotal == 0;
    // Counters that went back (a kernel quirk of iowait) measure nothing.
    const bool measurable = !first && ticks->total > m_prevTotal && ticks->busy >= m_prevBusy;
    const double percent = measurable
        ? double(ticks->busy - m_prevBusy) / double(ticks->total - m_prevTotal) * 100.0
        : 0.0;
    m_prevBusy = ticks->busy;
    m_prevTotal = ticks->total;
    return std::clamp(percent, 0.0, 100.0);
}

void SystemStats::fillMemory(Sample &sample) const
{
    const QByteArray text = readAll(m_procRoot + QStringLiteral("/meminfo"));
    const quint64 physical = meminfoBytes(text, "MemTotal").value_or(0);
    const std::optional<quint64> available = meminfoBytes(text, "MemAvailable");
    if (!available || physical == 0) {
        sample.memTotalGB = double(physical) / kGB;
        return;
    }
    const quint64 used = physical - std::min(*available, physical);
    sample.memUsedGB = double(used) / kGiB;
    sample.memTotalGB = double(physical) / kGiB;
    sample.memPercent = std::min(double(used) / double(physical) * 100.0, 100.0);
}
