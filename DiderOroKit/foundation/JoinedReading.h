#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// One reading for every caller that asks while it is being taken. A caller that comes while
// another thread reads waits for that reading and gets its value instead of reading again;
// callers that come one after another each get a reading of their own, unless the last one
// is younger than `sharedFor`: then they get that one. Under a burst of concurrent requests
// this turns one file read per request into one per burst (or per `sharedFor`).
template<typename T, typename Clock = std::chrono::steady_clock>
class JoinedReading
{
public:
    explicit JoinedReading(typename Clock::duration sharedFor = {})
        : m_sharedFor(sharedFor)
    {
    }

    // `read` runs without the lock held, on the calling thread; it must not throw.
    template<typename Read>
    T take(Read &&read)
    {
        std::unique_lock lock(m_mutex);
        if (m_reading) {
            const unsigned long long round = m_round;
            ++m_joined;
            m_done.wait(lock, [&] { return m_round != round; });
            return m_last;
        }
        if (m_round > 0 && m_sharedFor.count() > 0 && Clock::now() - m_lastAt < m_sharedFor) {
            ++m_joined;
            return m_last;
        }
        m_reading = true;
        lock.unlock();
        T value = read();
        lock.lock();
        m_last = value;
        m_lastAt = Clock::now();
        ++m_round;
        m_reading = false;
        m_done.notify_all();
        return value;
    }

    // How many callers were given another's reading so far; for tests and benchmarks.
    unsigned long long joined() const
    {
        std::lock_guard lock(m_mutex);
        return m_joined;
    }

private:
    const typename Clock::duration m_sharedFor;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_reading = false;
    unsigned long long m_round = 0;
    unsigned long long m_joined = 0;
    T m_last{};
    typename Clock::time_point m_lastAt{};
};
