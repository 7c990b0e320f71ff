/*
 * Starts a thread and builds the FakeBar on it; run() and post() queue jobs to the bar's thread,
 * run() waiting for the job, and the destructor deletes the bar there before stopping the thread.
 */
#include "support/FakeBarThread.h"

FakeBarThread::FakeBarThread(const TestIdentity &identity)
    : m_identity(identity)
{
    m_thread.setObjectName(QStringLiteral("fake bar"));
    m_thread.start();
    // The bar is made on its thread, so its server and sockets live there from the start.
    auto *context = new QObject;
    context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(context, [this, context] {
        m_bar = new FakeBar(m_identity);
        m_port = m_bar->port();
        context->deleteLater();
    }, Qt::BlockingQueuedConnection);
}

FakeBarThread::~FakeBarThread()
{
    QMetaObject::invokeMethod(m_bar, [this] { delete m_bar; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void FakeBarThread::run(const std::function<void(FakeBar &bar)> &job)
{
    // Capturing job by reference works only because the call blocks until the job ends.
    QMetaObject::invokeMethod(m_bar, [this, &job] { job(*m_bar); }, Qt::BlockingQueuedConnection);
}

void FakeBarThread::post(std::function<void(FakeBar &bar)> job)
{
    QMetaObject::invokeMethod(m_bar, [this, job = std::move(job)] { job(*m_bar); }, Qt::QueuedConnection);
}
