#pragma once

#include "foundation/CancelToken.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Asks the thread of `context` (the main thread, for the model) for one answer and waits for
// it without blocking the asking thread: the asker suspends and its thread's event loop runs
// on. The wait is bounded: after `timeoutSeconds` (through Timing), or once `cancel` fires,
// the asker gets none, and work that has not started by then is skipped. The asker is
// resumed on its own thread. `context` must outlive the call; `work` runs on its thread.
template<typename T>
QCoro::Task<std::optional<T>> askThreadOf(QObject *context, std::function<T()> work, double timeoutSeconds, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return std::nullopt;
    const OneShot<std::optional<T>> done;
    // The asking thread's mailbox: the answer, the time-out and a cancel from anywhere all
    // arrive here, so the waiter is always resumed on this thread. Deleted from its own
    // thread once nobody holds it.
    const std::shared_ptr<QTimer> mailbox(new QTimer, [](QTimer *timer) { timer->deleteLater(); });
    mailbox->setSingleShot(true);
    QObject::connect(mailbox.get(), &QTimer::timeout, mailbox.get(), [done] { done.finish(std::nullopt); });
    const quint64 subscription = cancel.subscribe([mailbox, done] {
        QMetaObject::invokeMethod(mailbox.get(), [done] { done.finish(std::nullopt); }, Qt::QueuedConnection);
    });
    if (subscription == 0)
        co_return std::nullopt; // cancelled since the check above
    const auto abandoned = std::make_shared<std::atomic<bool>>(false);
    mailbox->start(Timing::duration(timeoutSeconds));
    QMetaObject::invokeMethod(
        context,
        [mailbox, done, abandoned, work = std::move(work)] {
            if (abandoned->load())
                return; // the asker has given up already
            std::optional<T> answer(work());
            QMetaObject::invokeMethod(mailbox.get(), [done, answer = std::move(answer)] { done.finish(answer); },
                                      Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    std::optional<T> answer = co_await done;
    abandoned->store(true);
    cancel.unsubscribe(subscription);
    mailbox->stop();
    co_return answer;
}
