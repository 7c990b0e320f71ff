/*
 * Turns the samplers' readings into the figures the bar asks for and hooks them into the push
 * router. CPU and memory each take one SystemStats sample, the network totals come from
 * NetworkStats, and disk use comes from the injected callback. Every percentage passes through
 * roundedPercent, so odd readings still land within 0...100. Each registered handler keeps its own
 * copy of the shared pointer, so the figures live as long as the router keeps a handler.
 */
#include "core/ThisComputerFigures.h"

#include "core/PushRouter.h"

#include <algorithm>
#include <cmath>

// procRoot is copied into m_system before it is moved into m_network; the header declares m_system
// first, so the copy is always made first.
ThisComputerFigures::ThisComputerFigures(std::function<int()> diskUsedPercent, QString procRoot, QString sysRoot)
    : m_system(procRoot)
    , m_network(std::move(procRoot), std::move(sysRoot))
    , m_diskUsedPercent(std::move(diskUsedPercent))
{
}

int ThisComputerFigures::cpuPercent()
{
    return roundedPercent(m_system.sample().cpuPercent);
}

int ThisComputerFigures::memoryPercent()
{
    // A whole sample: the CPU baseline moves on with it.
    return roundedPercent(m_system.sample().memPercent);
}

int ThisComputerFigures::diskUsedPercent() const
{
    // With no callback it answers 0 instead of throwing std::bad_function_call.
    return m_diskUsedPercent ? m_diskUsedPercent() : 0;
}

NetworkStats::Totals ThisComputerFigures::networkTotals() const
{
    return m_network.totals();
}

QByteArray ThisComputerFigures::networkAnswerText(const NetworkStats::Totals &totals)
{
    return QByteArray("{\"totalReceived\":") + QByteArray::number(totals.received) + QByteArray(",\"totalSent\":")
        + QByteArray::number(totals.sent) + '}';
}

int ThisComputerFigures::roundedPercent(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped, then rounded half away from zero: 100.4 gives 100, -3 gives 0, 57.5 gives 58.
    return int(std::lround(std::clamp(value, 0.0, 100.0)));
}

void ThisComputerFigures::registerAnswers(PushRouter &router, const std::shared_ptr<ThisComputerFigures> &figures)
{
    using Thread = PushRouter::Thread;
    using Payload = PushRouter::Payload;
    router.registerPush(QStringLiteral("CPU"), Thread::bar, [figures](const Payload &) { return QJsonValue(figures->cpuPercent()); });
    router.registerPush(QStringLiteral("MEMORY"), Thread::bar, [figures](const Payload &) { return QJsonValue(figures->memoryPercent()); });
    router.registerPush(QStringLiteral("STORAGE"), Thread::bar,
                        [figures](const Payload &) { return QJsonValue(figures->diskUsedPercent()); });
    router.registerPush(QStringLiteral("NETWORK"), Thread::bar, [figures](const Payload &) {
        return PushAnswer::exactText(networkAnswerText(figures->networkTotals()));
    });
}
