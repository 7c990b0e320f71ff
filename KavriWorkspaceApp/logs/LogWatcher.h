#pragma once

#include <QObject>

#include <functional>

class LogLines;
class QTimer;
class WireLog;

// Polls the wire log for the Logs page and keeps its lines: at once when started, then every
// 2 s while the main window is on screen and every 10 s while it is not. A poll asks only
// for what came after its last look, and a poll that finds nothing new touches nothing
// (one read of the log's count). Main thread.
class LogWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr double onScreenSeconds = 2;
    static constexpr double offScreenSeconds = 10;

    using OnScreen = std::function<bool()>;
    // `onScreen` tells whether the main window can be seen; the log must outlive the watcher.
    explicit LogWatcher(WireLog &log, OnScreen onScreen, QObject *parent = nullptr);
    ~LogWatcher() override;

    LogLines &lines() const { return *m_lines; }
    WireLog &log() const { return m_log; }

    // Starts polling; does nothing while it polls already.
    void start();
    // Stops polling until the next start.
    void cancel();
    bool isPolling() const;
    // One look at the log now.
    void poll();
    // Empties the lines at once after the log was cleared, without waiting for a poll.
    void forget();

    // The wait before the next poll, in seconds.
    double interval() const;

private:
    void scheduleNext();

    WireLog &m_log;
    OnScreen m_onScreen;
    LogLines *m_lines;
    QTimer *m_timer;
    qint64 m_seen = -1; // the log's count at the last look; -1 before the first
};
