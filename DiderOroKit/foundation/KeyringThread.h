#pragma once

#include <QString>

#include <functional>
#include <mutex>

class QObject;
class QThread;

// The one thread every keyring job runs on.
//
// QtKeychain jobs need an event loop and queue themselves in one process-wide executor
// that lives in the thread of the first job; keeping every job on this thread keeps that
// executor alive and the main thread free of nested event loops. The thread stops when the
// application object goes away; work handed over after that is refused.
class KeyringThread
{
public:
    static KeyringThread &instance();

    // Runs `work` on the thread, with `context` (living there) as the parent for its jobs.
    // False when the thread has stopped.
    bool post(std::function<void(QObject *context)> work);

private:
    KeyringThread();
    void stop();

    std::mutex m_mutex;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    bool m_stopped = false;
};
