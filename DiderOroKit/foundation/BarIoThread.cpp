#include "foundation/BarIoThread.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>

namespace {
// Longest time the thread takes at its end to let stopped loops wind down.
constexpr qint64 kSettleMs = 500;
// Turns of the event loop without any work that count as wound down.
constexpr int kQuietTurns = 3;
} // namespace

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
    // Loops told to end by objects deleted just before resume from posted events; give
    // them those turns, so none is left suspended when the thread ends.
    QMetaObject::invokeMethod(
        m_context.get(),
        [] {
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
