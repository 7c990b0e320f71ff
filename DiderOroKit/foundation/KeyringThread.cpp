#include "foundation/KeyringThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace {
// Long enough for a keyring call in progress to finish, short enough not to hold up exit.
constexpr unsigned long kStopWaitMs = 3000;
} // namespace

KeyringThread &KeyringThread::instance()
{
    // Deliberately never destroyed: the thread must outlive every store that posts to it,
    // and it is stopped by the application object's exit routine instead.
    static KeyringThread *thread = new KeyringThread;
    return *thread;
}

KeyringThread::KeyringThread()
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("dideroro.keyring"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    qAddPostRoutine([] { instance().stop(); });
}

bool KeyringThread::post(std::function<void(QObject *context)> work)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    QObject *context = m_context;
    return QMetaObject::invokeMethod(m_context, [work = std::move(work), context] { work(context); }, Qt::QueuedConnection);
}

void KeyringThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    m_thread->quit();
    m_thread->wait(kStopWaitMs);
}
