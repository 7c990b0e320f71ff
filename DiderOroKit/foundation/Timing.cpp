#include "foundation/Timing.h"

#include <QMutex>

#include <atomic>
#include <cmath>
#include <time.h>

namespace {
std::atomic<double> g_scale{1.0};
std::atomic<double> g_workScale{1.0};
// The overrides are set by tests only; the flags let the system clocks be read on every
// request of the data road without taking the lock.
QMutex g_clockMutex;
std::function<QDateTime()> g_clock;
std::function<qint64()> g_monotonic;
std::function<qint64()> g_boot;
std::atomic<bool> g_clockSet{false};
std::atomic<bool> g_monotonicSet{false};
std::atomic<bool> g_bootSet{false};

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
    if (g_clockSet.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_clockMutex);
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentDateTime();
}

qint64 Timing::nowSecsSinceEpoch()
{
    if (g_clockSet.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_clockMutex);
        if (g_clock)
            return g_clock().toSecsSinceEpoch();
    }
    return QDateTime::currentSecsSinceEpoch();
}

void Timing::setWallClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_clock = std::move(clock);
    g_clockSet.store(bool(g_clock), std::memory_order_release);
}

qint64 Timing::monotonicMs()
{
    if (g_monotonicSet.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_clockMutex);
        if (g_monotonic)
            return g_monotonic();
    }
    return clockMs(CLOCK_MONOTONIC);
}

void Timing::setMonotonicClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_monotonic = std::move(clock);
    g_monotonicSet.store(bool(g_monotonic), std::memory_order_release);
}

qint64 Timing::bootTimeMs()
{
    if (g_bootSet.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_clockMutex);
        if (g_boot)
            return g_boot();
    }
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
    QMutexLocker lock(&g_clockMutex);
    g_boot = std::move(clock);
    g_bootSet.store(bool(g_boot), std::memory_order_release);
}
