#pragma once

#include "foundation/NetworkStats.h"
#include "foundation/SystemStats.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class PushRouter;

// This computer's figures that the bar asks for over the link: CPU load, memory use, the
// disk use of the home folder's volume and the network byte totals. They are answered on the
// bar I/O thread, so nothing here belongs to the main thread: the samplers guard their state
// with a lock of their own, and a load is measured since the previous ask, whoever made it.
class ThisComputerFigures
{
public:
    // `diskUsedPercent` measures the home folder's volume; `procRoot` and `sysRoot` hold the
    // kernel's counters (tests point them at fixtures).
    explicit ThisComputerFigures(std::function<int()> diskUsedPercent, QString procRoot = QStringLiteral("/proc"),
                                 QString sysRoot = QStringLiteral("/sys"));

    // Any thread. Percentages are rounded to whole numbers within 0...100.
    int cpuPercent();
    int memoryPercent();
    int diskUsedPercent() const;
    NetworkStats::Totals networkTotals() const;

    // The answer to "NETWORK", {"totalReceived":…,"totalSent":…}, with every digit of the
    // unsigned 64-bit totals: a QJsonValue would round them.
    static QByteArray networkAnswerText(const NetworkStats::Totals &totals);
    // 0...100, to the nearest whole number; 0 for what is not a number.
    static int roundedPercent(double value);

    // Registers "CPU", "MEMORY", "STORAGE" and "NETWORK", answered on the bar I/O thread.
    static void registerAnswers(PushRouter &router, const std::shared_ptr<ThisComputerFigures> &figures);

private:
    SystemStats m_system;
    NetworkStats m_network;
    const std::function<int()> m_diskUsedPercent;
};
