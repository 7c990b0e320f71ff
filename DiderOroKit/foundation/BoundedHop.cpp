#include "foundation/BoundedHop.h"

#include "foundation/Timing.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace BoundedHop {

bool run(QObject *context, std::function<void()> work, double timeoutSeconds)
{
    if (!context)
        return false;
    if (context->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool abandoned = false;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    const bool posted = QMetaObject::invokeMethod(
        context,
        [state, work = std::move(work)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->abandoned)
                    return; // the caller has given up; its answer is already made
            }
            work();
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->finished.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;
    std::unique_lock lock(state->mutex);
    if (state->finished.wait_for(lock, Timing::duration(timeoutSeconds), [&] { return state->done; }))
        return true;
    state->abandoned = true;
    return false;
}

} // namespace BoundedHop
