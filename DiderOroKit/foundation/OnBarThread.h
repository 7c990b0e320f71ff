#pragma once

#include "foundation/BarIoThread.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace BarThreadDetail {

template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template<typename T>
struct Shared {
    Outcome<T> outcome;
    std::coroutine_handle<> waiter;
    QPointer<QObject> home; // the waiter's thread's event dispatcher
};

template<typename T>
QCoro::Task<> runThere(std::shared_ptr<Shared<T>> shared, std::function<QCoro::Task<T>()> work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work();
            shared->outcome.done = true;
        } else {
            shared->outcome.value.emplace(co_await work());
        }
    } catch (...) {
        shared->outcome.error = std::current_exception();
    }
    // Resume the waiter on its own thread. When that thread's event loop is gone the waiter
    // can never run again and is left suspended.
    if (shared->home)
        QMetaObject::invokeMethod(shared->home.data(), [shared] { shared->waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace BarThreadDetail

// Runs `work` on the bar I/O thread and resumes the caller on the caller's own thread with
// its result, or with the exception it threw. The work is started inside the bar thread's
// event loop, so the objects it makes (sockets, timers) live there.
template<typename T>
QCoro::Task<T> onBarThread(const BarIoThread &io, std::function<QCoro::Task<T>()> work)
{
    auto shared = std::make_shared<BarThreadDetail::Shared<T>>();
    shared->home = QAbstractEventDispatcher::instance(QThread::currentThread());
    struct Awaiter {
        std::shared_ptr<BarThreadDetail::Shared<T>> shared;
        const BarIoThread &io;
        std::function<QCoro::Task<T>()> work;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            shared->waiter = handle;
            io.post([shared = shared, work = std::move(work)] { BarThreadDetail::runThere<T>(shared, work); });
        }
        void await_resume() const noexcept {}
    };
    // Awaited as a named object: g++ 12 destroys a braced temporary awaiter twice.
    Awaiter awaiter{shared, io, std::move(work)};
    co_await awaiter;
    if (shared->outcome.error)
        std::rethrow_exception(shared->outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*shared->outcome.value);
}
