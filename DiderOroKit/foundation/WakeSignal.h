#pragma once

#include "foundation/CancelToken.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>

class BootTimer;

// The interruptible wait of every loop: a loop does a pass, then sleeps on its signal for
// its interval; anything that wants it to run again at once calls signal().
//
// sleep() returns true when signal() ended the wait, false when the time ran out or the
// loop's token was cancelled. A signal reaches only the waits in progress; it is not
// remembered for later ones. Main thread only.
class WakeSignal : public QObject
{
    Q_OBJECT
public:
    explicit WakeSignal(QObject *parent = nullptr);
    ~WakeSignal() override;

    // Seconds are scaled through Timing and count through suspend. Negative means 0.
    QCoro::Task<bool> sleep(double seconds, CancelToken cancel = {});
    // Sleeps up to `seconds` in all; a signal ends the wait only when `done()` then holds,
    // else it sleeps on for the time left. True when `done` ended it; false when the time
    // ran out, the token was cancelled or the signal went away.
    QCoro::Task<bool> sleepUntil(double seconds, std::function<bool()> done, CancelToken cancel = {});
    void signal();

    int waiterCount() const { return int(m_waiters.size()); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool *result = nullptr;
        BootTimer *timer = nullptr;
        CancelToken token;
        quint64 subscription = 0;
    };
    struct Awaiter;

    quint64 add(std::coroutine_handle<> handle, bool *result, double seconds, const CancelToken &token);
    void finish(quint64 id, bool value);

    std::map<quint64, Waiter> m_waiters;
    quint64 m_nextId = 1;
};
