#include "logs/LogWatcher.h"

#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "logs/LogLines.h"

#include <QTimer>

LogWatcher::LogWatcher(WireLog &log, OnScreen onScreen, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_onScreen(std::move(onScreen))
    , m_lines(new LogLines(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The wake-ups may be merged with other timers: the coarse timer allows 5 % either way.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        poll();
        scheduleNext();
    });
}

LogWatcher::~LogWatcher() = default;

void LogWatcher::start()
{
    if (m_timer->isActive())
        return;
    poll();
    scheduleNext();
}

void LogWatcher::cancel()
{
    m_timer->stop();
}

bool LogWatcher::isPolling() const
{
    return m_timer->isActive();
}

void LogWatcher::poll()
{
    const qint64 count = m_log.lineCount();
    if (count == m_seen)
        return;
    // Before the first look m_seen is -1, a count the log never gives: the whole ring.
    const WireLog::RecentLines recent = m_log.recentSince(m_seen);
    m_seen = recent.count;
    m_lines->apply(recent);
}

void LogWatcher::forget()
{
    // The clear moved the log's count on, so the next poll takes the whole ring again
    // (with any line written since the clear).
    m_lines->clear();
}

double LogWatcher::interval() const
{
    return m_onScreen && m_onScreen() ? onScreenSeconds : offScreenSeconds;
}

void LogWatcher::scheduleNext()
{
    m_timer->start(Timing::msecs(interval()));
}
