#include "foundation/Timing.h"

#include <QMutex>

#include <atomic>
#include <cmath>
#include <optional>
#include <time.h>

namespace {
std::atomic<double> g_scale{1.0};
std::atomic<double> g_workScale{1.0};
QMutex g_clockMutex;

// A clock a test may replace. Only tests do, so a flag lets the system clock be read on
// every request of the data road without taking the lock.
template<typename R>
class Replaceable
{
public:
    // The replacement's reading; none while there is no replacement.
    std::optional<R> read() const
    {
        if (!m_set.load(std::memory_order_acquire))
            return std::nullopt;
        QMutexLocker lock(&g_clockMutex);
        return m_clock ? std::optional<R>(m_clock()) : std::nullopt;
    }
    void set(std::function<R()> clock)
    {
        QMutexLocker lock(&g_clockMutex);
        m_clock = std::move(clock);
        m_set.store(bool(m_clock), std::memory_order_release);
    }

private:
    std::function<R()> m_clock;
    std::atomic<bool> m_set{false};
};

Replaceable<QDateTime> g_clock;
Replaceable<qint64> g_monotonic;
Replaceable<qint64> g_boot;

qint64 clockMs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::chrono::milliseconds scaled(double seconds, double factor)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    const double ms = seconds * 1000.0 * factor;
    // Bound to a day: longer waits are never meant and would overflow timers.
    const double capped = std::min(ms, 86'400'000.0);
    return std::chrono::milliseconds(qint64(std::llround(capped)));
}

double validFactor(double factor)
{
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}
} // namespace

std::chrono::milliseconds Timing::duration(double seconds)
{
    return scaled(seconds, g_scale.load());
}

int Timing::msecs(double seconds)
{
    return int(duration(seconds).count());
}

double Timing::scale()
{
    return g_scale.load();
}

void Timing::setScale(double factor)
{
    g_scale.store(validFactor(factor));
}

QDateTime Timing::now()
{
    if (std::optional<QDateTime> replaced = g_clock.read())
        return *std::move(replaced);
    return QDateTime::currentDateTime();
}

qint64 Timing::nowSecsSinceEpoch()
{
    if (const std::optional<QDateTime> replaced = g_clock.read())
        return replaced->toSecsSinceEpoch();
    return QDateTime::currentSecsSinceEpoch();
}

void Timing::setWallClock(std::function<QDateTime()> clock)
{
    g_clock.set(std::move(clock));
}

qint64 Timing::monotonicMs()
{
    if (const std::optional<qint64> replaced = g_monotonic.read())
        return *replaced;
    return clockMs(CLOCK_MONOTONIC);
}

void Timing::setMonotonicClock(std::function<qint64()> clock)
{
    g_monotonic.set(std::move(clock));
}

qint64 Timing::bootTimeMs()
{
    if (const std::optional<qint64> replaced = g_boot.read())
        return *replaced;
    return clockMs(CLOCK_BOOTTIME);
}

std::chrono::milliseconds Timing::workDuration(double seconds)
{
    return scaled(seconds, g_workScale.load());
}

int Timing::workMsecs(double seconds)
{
    return int(workDuration(seconds).count());
}

double Timing::workScale()
{
    return g_workScale.load();
}

void Timing::setWorkScale(double factor)
{
    g_workScale.store(validFactor(factor));
}

void Timing::setBootClock(std::function<qint64()> clock)
{
    g_boot.set(std::move(clock));
}
