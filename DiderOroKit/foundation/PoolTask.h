#pragma once

#include "foundation/OneShot.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Runs `work` on the global thread pool and resumes the caller on its own thread (which
// needs a running event loop), so slow reads and decodes never hold up the main thread.
// The work always runs to its end; it must not touch the caller's objects.
template<typename T>
QCoro::Task<T> onThreadPool(std::function<T()> work)
{
    const OneShot<T> done;
    // The caller's mailbox: the answer is posted to it, so the caller resumes at home.
    const std::shared_ptr<QObject> mailbox(new QObject, [](QObject *box) { box->deleteLater(); });
    QObject *const home = mailbox.get();
    QThreadPool::globalInstance()->start([work = std::move(work), done, home] {
        T value = work();
        QMetaObject::invokeMethod(home, [done, value = std::move(value)]() mutable { done.finish(std::move(value)); },
                                  Qt::QueuedConnection);
    });
    T result = co_await done;
    co_return result;
}
