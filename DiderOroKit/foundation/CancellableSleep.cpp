#include "foundation/CancellableSleep.h"

#include "foundation/OneShot.h"
#include "foundation/Timing.h"

#include <QTimer>

#include <memory>

QCoro::Task<bool> cancellableSleep(double seconds, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    const OneShot<bool> done;
    // The timer is the waiting thread's mailbox: a cancel from anywhere is posted to it, and
    // it is deleted from its own thread once neither the wait nor the token holds it.
    const std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) { t->deleteLater(); });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [done] { done.finish(true); });
    const quint64 subscription = cancel.subscribe([timer, done] {
        QMetaObject::invokeMethod(timer.get(), [done] { done.finish(false); }, Qt::QueuedConnection);
    });
    if (subscription == 0)
        co_return false; // cancelled since the check above
    timer->start(Timing::duration(seconds));
    const bool ranOut = co_await done;
    cancel.unsubscribe(subscription);
    timer->stop();
    co_return ranOut;
}
