#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

class WireLog;

// The wire-log lines of refused callers, limited per peer so that a flood of refused
// requests cannot drown the log: at most `burst` lines a peer in each window; the first line
// after the left-out ones says how many there were. Any thread.
class RefusalLog
{
public:
    static constexpr int burst = 5;
    static constexpr double windowSeconds = 60.0;
    // Peers remembered at once; beyond it the quiet ones are forgotten first.
    static constexpr int maxPeers = 1024;

    explicit RefusalLog(WireLog *log);

    // Writes `line` under "HTTP" unless `peer` has used up its lines for this window.
    void log(const QString &peer, const QString &line);

private:
    struct Window {
        qint64 startMs = 0;
        int written = 0;
        int leftOut = 0;
    };
    void forgetQuietPeers(qint64 nowMs);

    WireLog *const m_log;
    QMutex m_lock; // guards m_windows
    QHash<QString, Window> m_windows;
};
