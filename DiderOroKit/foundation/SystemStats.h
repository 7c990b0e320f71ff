#pragma once

#include "foundation/JoinedReading.h"
#include "foundation/ProcText.h"

#include <QMutex>
#include <QString>

// This computer's CPU load and memory use, from /proc/stat and /proc/meminfo. The load is
// measured between two calls on the same sampler, whichever thread made them.
class SystemStats
{
public:
    struct Sample {
        double cpuPercent = 0;
        double memUsedGB = 0;
        double memTotalGB = 0;
        double memPercent = 0;
    };

    // `procRoot` is the folder that holds "stat" and "meminfo"; tests point it at a fixture.
    // A sample younger than `sharedFor` is handed out again instead of reading anew.
    explicit SystemStats(QString procRoot = QStringLiteral("/proc"), std::chrono::milliseconds sharedFor = {});
    SystemStats(const SystemStats &) = delete;
    SystemStats &operator=(const SystemStats &) = delete;

    // Any thread. The first call gives a CPU load of 0. Callers that ask while another
    // thread samples share that sample, as do those within `sharedFor` of the last one.
    Sample sample();

private:
    Sample measure();
    double cpuPercent();
    void fillMemory(Sample &sample);

    const QString m_procRoot;
    ProcText::File m_stat;
    ProcText::File m_meminfo;
    JoinedReading<Sample> m_reading;
    QMutex m_lock; // guards the two counters below across a whole sample
    quint64 m_prevBusy = 0;
    quint64 m_prevTotal = 0;
};
