/*
 * Runs queued jobs on one thread. async and asyncAfter add to an immediate deque or to a
 * deadline-ordered multimap under one mutex, then wake the worker. The worker moves due delayed
 * jobs to the back of the deque and takes the front one. Jobs run outside the lock, so a job may
 * queue further jobs.
 */
#include "foundation/SerialQueue.h"

#include <future>

#include <pthread.h>

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
    // The label is cut to 15 characters to fit the Linux limit on thread names.
    pthread_setname_np(m_thread.native_handle(), m_label.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        // Equal deadlines keep the order they were handed over in (multimap inserts at the end).
        m_delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &job)
{
    if (isCurrent()) { // a misuse that would deadlock; run inline instead
        job();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The lambda refers to the caller's locals; the wait below keeps them alive until the job has
    // set the promise.
    async([&] {
        job();
        done.set_value();
    });
    finished.wait();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
                    m_jobs.push_back(std::move(m_delayed.begin()->second));
                    m_delayed.erase(m_delayed.begin());
                }
                if (!m_jobs.empty() || m_stopping)
                    break;
                // With no delayed jobs the worker sleeps until notified; otherwise it also wakes
                // at the earliest deadline.
                if (m_delayed.empty())
                    m_wake.wait(lock);
                else
                    m_wake.wait_until(lock, m_delayed.begin()->first);
            }
            if (m_jobs.empty())
                return; // stopping and drained
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
