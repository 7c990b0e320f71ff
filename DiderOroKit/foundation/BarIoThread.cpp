#include "foundation/BarIoThread.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>

#include <map>

namespace {
// Longest time the thread takes at its end to let stopped loops wind down.
constexpr qint64 kSettleMs = 500;
// Turns of the event loop without any work that count as wound down.
constexpr int kQuietTurns = 3;

// The end hooks of this thread, by id.
struct EndHooks {
    std::map<quint64, std::function<void()>> hooks;
    quint64 next = 1;
};
thread_local EndHooks t_endHooks;

// Ends what waits on this thread's objects; a hook that ends another's operation may add
// or remove hooks, so each round takes the ones present.
void runEndHooks()
{
    while (!t_endHooks.hooks.empty()) {
        const auto first = t_endHooks.hooks.begin();
        const std::function<void()> end = std::move(first->second);
        t_endHooks.hooks.erase(first);
        end();
    }
}
} // namespace

BarIoThread::EndHook::EndHook(std::function<void()> end)
    : m_id(t_endHooks.next++)
{
    t_endHooks.hooks.emplace(m_id, std::move(end));
}

BarIoThread::EndHook::~EndHook()
{
    t_endHooks.hooks.erase(m_id);
}

BarIoThread::BarIoThread()
    : m_thread(std::make_unique<QThread>())
    , m_context(std::make_unique<QObject>())
{
    m_thread->setObjectName(QLatin1String(threadName));
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

BarIoThread::~BarIoThread()
{
    // Operations still waiting on this thread's objects are ended; they, and loops told to
    // end by objects deleted just before, resume from posted events: give them those turns,
    // so none is left suspended when the thread ends.
    QMetaObject::invokeMethod(
        m_context.get(),
        [] {
            runEndHooks();
            QElapsedTimer spent;
            spent.start();
            for (int quiet = 0; quiet < kQuietTurns && spent.elapsed() < kSettleMs;) {
                const bool worked = QThread::currentThread()->eventDispatcher()->processEvents(QEventLoop::AllEvents);
                quiet = worked ? 0 : quiet + 1;
                if (!worked)
                    QThread::msleep(1);
            }
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: nothing runs on the context any more.
    m_context.reset();
}

void BarIoThread::post(std::function<void()> job) const
{
    QMetaObject::invokeMethod(m_context.get(), std::move(job), Qt::QueuedConnection);
}
