/*
 * Measures CPU load and memory use from the "stat" and "meminfo" files under a chosen root. sample
 * hands the work to a JoinedReading, which runs measure or reuses a recent result. The CPU load
 * compares the current tick counters with the previous ones, which are kept in m_prevBusy and
 * m_prevTotal under m_lock, so the first measurement reports 0. Memory comes from MemTotal and
 * MemAvailable.
 */
#include "foundation/SystemStats.h"
#include "foundation/KitLogging.h"
#include "foundation/ProcText.h"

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

// The summed "cpu" line: user nice system idle iowait irq softirq steal (guest time is
// already part of user). Waiting for I/O counts as idle, interrupts and steal as busy.
std::optional<Ticks> readTicks(ProcText::File &stat)
{
    const QByteArray text = stat.read();
    const QByteArrayView line = ProcText::lineStartingWith(text, "cpu ");
    if (line.isEmpty())
        return std::nullopt;
    ProcText::Fields fields(line.sliced(3));
    // Older kernels write fewer columns; the missing ones stay 0.
    quint64 value[8] = {};
    int count = 0;
    // At most eight columns are read; any guest columns after them are ignored.
    for (; count < 8; ++count) {
        const QByteArrayView field = fields.next();
        if (field.isEmpty())
            break;
        const std::optional<quint64> number = ProcText::number(field);
        // A column that is not a number rejects the whole line.
        if (!number)
            return std::nullopt;
        value[count] = *number;
    }
    // Fewer than four columns would lack the idle column.
    if (count < 4)
        return std::nullopt;
    // E.g. user 100, nice 0, system 50, idle 800, iowait 50 and the rest 0 give busy 150 and total
    // 1000.
    const quint64 busy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
    const quint64 idle = value[3] + value[4];
    return Ticks{busy, busy + idle};
}

// A "Name:   1234 kB" line of /proc/meminfo in bytes; `key` ends in its colon.
std::optional<quint64> meminfoBytes(QByteArrayView text, QByteArrayView key)
{
    const QByteArrayView line = ProcText::lineStartingWith(text, key);
    if (line.isEmpty())
        return std::nullopt;
    // Converts kB to bytes, e.g. 16384 kB gives 16777216 bytes.
    const std::optional<quint64> kib = ProcText::number(ProcText::Fields(line.sliced(key.size())).next());
    if (!kib)
        return std::nullopt;
    return *kib * 1024;
}

} // namespace

SystemStats::SystemStats(QString procRoot, std::chrono::milliseconds sharedFor)
    : m_procRoot(std::move(procRoot))
    , m_stat(m_procRoot + QStringLiteral("/stat"))
    , m_meminfo(m_procRoot + QStringLiteral("/meminfo"))
    , m_reading(sharedFor)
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
    const std::optional<Ticks> ticks = readTicks(m_stat);
    if (!ticks) {
        qCDebug(lcSystemStats) << "no CPU ticks in" << m_procRoot;
        return 0;
    }
    QMutexLocker lock(&m_lock);
    // A total of 0 marks that no earlier reading exists.
    const bool first = m_prevTotal == 0;
    // Counters that went back (a kernel quirk of iowait) measure nothing.
    const bool measurable = !first && ticks->total > m_prevTotal && ticks->busy >= m_prevBusy;
    // E.g. previous busy 150 of total 1000 and now 250 of 1400 give 100 / 400 × 100 = 25%.
    const double percent = measurable
        ? double(ticks->busy - m_prevBusy) / double(ticks->total - m_prevTotal) * 100.0
        : 0.0;
    // Stored even when nothing was measurable, so the next call compares against this reading.
    m_prevBusy = ticks->busy;
    m_prevTotal = ticks->total;
    return std::clamp(percent, 0.0, 100.0);
}

void SystemStats::fillMemory(Sample &sample)
{
    const QByteArray text = m_meminfo.read();
    const quint64 physical = meminfoBytes(text, "MemTotal:").value_or(0);
    const std::optional<quint64> available = meminfoBytes(text, "MemAvailable:");
    // Without MemAvailable or a total, only the total is filled; used and percent stay 0.
    if (!available || physical == 0) {
        sample.memTotalGB = double(physical) / kGB;
        return;
    }
    // min keeps the unsigned subtraction from wrapping when available exceeds the total.
    const quint64 used = physical - std::min(*available, physical);
    sample.memUsedGB = double(used) / kGiB;
    sample.memTotalGB = double(physical) / kGiB;
    sample.memPercent = std::min(double(used) / double(physical) * 100.0, 100.0);
}
