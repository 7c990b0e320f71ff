#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <memory>

class QThread;

// The bar I/O thread: where the persistent link, the bar clients and the single operations
// on the bar run, so the answers that must not wait for the user interface never do. The
// application makes one. Destroying it ends the thread; objects still deleted later on it
// go when it finishes.
class BarIoThread
{
public:
    static constexpr const char *threadName = "bar I/O";

    // How to end the operations waiting on one object of the calling thread (a bar client
    // closes, and its readers resume with nothing). Before the thread ends, every hook of it
    // runs, so no operation is left suspended for ever holding what it made. The hook goes
    // with its holder; make and destroy it on the thread it belongs to.
    class EndHook
    {
    public:
        EndHook() = default;
        explicit EndHook(std::function<void()> end);
        ~EndHook();
        EndHook(const EndHook &) = delete;
        EndHook &operator=(const EndHook &) = delete;

    private:
        quint64 m_id = 0;
    };

    BarIoThread();
    ~BarIoThread();
    BarIoThread(const BarIoThread &) = delete;
    BarIoThread &operator=(const BarIoThread &) = delete;

    QThread *thread() const { return m_thread.get(); }
    // An object that lives on the thread, to hand work to it.
    QObject *context() const { return m_context.get(); }
    // Runs `job` on the thread from its event loop.
    void post(std::function<void()> job) const;

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
};
