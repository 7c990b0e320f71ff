#include "foundation/WakeSignal.h"

#include "foundation/BootTimer.h"
#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QPointer>

struct WakeSignal::Awaiter {
    WakeSignal *signal;
    double seconds;
    CancelToken token;
    bool result = false;

    bool await_ready() const noexcept { return token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        signal->add(handle, &result, seconds, token);
    }
    bool await_resume() const noexcept { return result; }
};

WakeSignal::WakeSignal(QObject *parent)
    : QObject(parent)
{
}

WakeSignal::~WakeSignal()
{
    // Waits still in progress end with false, from the event loop: their loops resume
    // after whoever is destroying us has finished.
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &[id, waiter] : waiters) {
        waiter.token.unsubscribe(waiter.subscription);
        delete waiter.timer;
        *waiter.result = false;
        auto handle = waiter.handle;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> WakeSignal::sleep(double seconds, CancelToken cancel)
{
    // A named awaiter: g++ 12 may destroy a temporary inside a co_await expression twice.
    Awaiter awaiter{this, seconds, std::move(cancel)};
    const bool signalled = co_await awaiter;
    co_return signalled;
}

QCoro::Task<bool> WakeSignal::sleepUntil(double seconds, std::function<bool()> done, CancelToken cancel)
{
    QPointer<WakeSignal> self(this);
    // The deadline on the clock the sleeps count on, in real (scaled) milliseconds.
    const double scale = Timing::scale() > 0 ? Timing::scale() : 1;
    const qint64 deadline = Timing::bootTimeMs() + Timing::duration(seconds).count();
    while (!cancel.isCancelled()) {
        const qint64 left = deadline - Timing::bootTimeMs();
        if (left <= 0)
            co_return false;
        auto sleeping = sleep(double(left) / 1000.0 / scale, cancel);
        const bool woken = co_await std::move(sleeping);
        if (!woken || !self || cancel.isCancelled())
            co_return false;
        if (done())
            co_return true;
    }
    co_return false;
}

quint64 WakeSignal::add(std::coroutine_handle<> handle, bool *result, double seconds, const CancelToken &token)
{
    const quint64 id = m_nextId++;
    Waiter waiter;
    waiter.handle = handle;
    waiter.result = result;
    waiter.token = token;
    waiter.timer = new BootTimer(this);
    connect(waiter.timer, &BootTimer::timeout, this, [this, id] { finish(id, false); });
    m_waiters.emplace(id, waiter);

    // Cancellation may come from any thread; the wait always ends on ours.
    QPointer<WakeSignal> self(this);
    const auto endLater = [self, id] {
        if (WakeSignal *target = self.data())
            QMetaObject::invokeMethod(
                target, [self, id] { if (self) self->finish(id, false); }, Qt::QueuedConnection);
    };
    m_waiters[id].subscription = token.subscribe(endLater);
    if (m_waiters[id].subscription == 0) // cancelled between the check and now
        endLater();
    m_waiters[id].timer->start(Timing::duration(seconds));
    return id;
}

void WakeSignal::finish(quint64 id, bool value)
{
    auto it = m_waiters.find(id);
    if (it == m_waiters.end())
        return; // already ended by a signal, a time-out or a cancel
    Waiter waiter = it->second;
    m_waiters.erase(it);
    waiter.token.unsubscribe(waiter.subscription);
    waiter.timer->deleteLater();
    waiter.timer->stop();
    *waiter.result = value;
    waiter.handle.resume();
}

void WakeSignal::signal()
{
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &[id, waiter] : waiters) {
        waiter.token.unsubscribe(waiter.subscription);
        waiter.timer->stop();
        waiter.timer->deleteLater();
        *waiter.result = true;
    }
    for (auto &[id, waiter] : waiters)
        waiter.handle.resume();
}
