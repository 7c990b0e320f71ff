/*
 * Rate-limits refusal lines per peer. Each peer has a window of windowSeconds in which up to burst
 * lines are written and the rest only counted. The count is added to the next line that gets
 * written. The table is held to maxPeers by dropping quiet peers, or everything when none are
 * quiet.
 */
#include "server/RefusalLog.h"

#include "foundation/Timing.h"
#include "foundation/WireLog.h"

RefusalLog::RefusalLog(WireLog *log)
    : m_log(log)
{
}

void RefusalLog::log(const QString &peer, const QString &line)
{
    const qint64 nowMs = Timing::monotonicMs();
    const qint64 windowMs = Timing::duration(windowSeconds).count();
    QString text;
    {
        QMutexLocker lock(&m_lock);
        if (!m_windows.contains(peer) && m_windows.size() >= maxPeers)
            forgetQuietPeers(nowMs);
        Window &window = m_windows[peer];
        // With burst 5, a sixth refusal within 60 s is counted. The first one 60 s after the
        // window began resets the window and is written with "(1 earlier refusals ...)".
        if (window.written > 0 && nowMs - window.startMs >= windowMs) {
            window.startMs = nowMs;
            window.written = 0;
        }
        if (window.written == 0)
            window.startMs = nowMs;
        if (window.written >= burst) {
            ++window.leftOut;
            return;
        }
        ++window.written;
        text = line;
        if (window.leftOut > 0) {
            text += QStringLiteral(" (%1 earlier refusals of this caller not logged)").arg(window.leftOut);
            window.leftOut = 0;
        }
    }
    // Writing happens outside the lock, so slow log output does not hold up other threads.
    m_log->http(text);
}

void RefusalLog::forgetQuietPeers(qint64 nowMs)
{
    const qint64 windowMs = Timing::duration(windowSeconds).count();
    m_windows.removeIf([&](const QHash<QString, Window>::iterator &it) {
        // A peer whose window began at least windowSeconds ago is quiet and dropped.
        return nowMs - it.value().startMs >= windowMs;
    });
    // Every one of them is busy: start afresh rather than grow.
    if (m_windows.size() >= maxPeers)
        m_windows.clear();
}
