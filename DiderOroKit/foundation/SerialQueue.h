#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs jobs one at a time in the order they were handed over:
// the home of a file or a backend that must never be touched from two places at once.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // runs every job already queued, then stops

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> job);
    // Runs `job` on the queue and waits for it. Never call from a job of this queue.
    void sync(const std::function<void()> &job);

    const QString &label() const { return m_label; }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
