#pragma once

#include "support/FakeBar.h"

#include <QThread>

#include <functional>
#include <memory>

// A fake bar on a thread of its own, for tests and benchmarks that block the main thread
// or need the bar to answer while it is busy. Work on the bar goes through run().
class FakeBarThread
{
public:
    explicit FakeBarThread(const TestIdentity &identity = TestCertificates::barA());
    ~FakeBarThread();
    FakeBarThread(const FakeBarThread &) = delete;
    FakeBarThread &operator=(const FakeBarThread &) = delete;

    // Runs `job` with the bar on its thread and waits for it.
    void run(const std::function<void(FakeBar &bar)> &job);
    // Hands `job` to the bar's thread and returns at once.
    void post(std::function<void(FakeBar &bar)> job);

    quint16 port() const { return m_port; }
    const TestIdentity &identity() const { return m_identity; }
    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    TestIdentity m_identity;
    FakeBar *m_bar = nullptr;
    quint16 m_port = 0;
};
