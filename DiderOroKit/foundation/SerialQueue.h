#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// One worker thread that runs jobs one at a time in the order they were handed over:
// the home of a file or a backend that must never be touched from two places at once.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    // Runs every job already queued, then stops; delayed jobs not yet due are dropped.
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> job);
    // Queues `job` once `delay` has passed (monotonic clock), behind whatever is queued then.
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> job);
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
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_delayed;
    bool m_stopping = false;
    std::thread m_thread;
};
