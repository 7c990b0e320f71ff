#include "BarIoThread.h"

#include <QThread>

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
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: nothing runs on the context any more.
    m_context.reset();
}

void BarIoThread::post(std::function<void()> job) const
{
    QMetaObject::invokeMethod(m_context.get(), std::move(job), Qt::QueuedConnection);
}
