#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// One answer handed from the thread that produces it to the threads that wait for it.
// The first fulfil() wins; later ones are ignored. Shared through std::shared_ptr so a
// waiter that gave up leaves nothing dangling, and the producer can tell that nobody
// took its answer (to report a failure some other way).
template<class T>
class SecretReply
{
public:
    static std::shared_ptr<SecretReply> make() { return std::make_shared<SecretReply>(); }

    // False when the waiter had already given up.
    bool fulfil(T value)
    {
        bool wanted;
        {
            std::lock_guard lock(m_mutex);
            wanted = !m_abandoned;
            if (m_value)
                return wanted;
            m_value = std::move(value);
        }
        m_ready.notify_all();
        return wanted;
    }

    // The answer, or empty when `bound` passed first.
    std::optional<T> waitFor(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, bound, [this] { return m_value.has_value(); });
        return m_value;
    }

    // Gives up waiting; returns the answer when it arrived after all.
    std::optional<T> abandon()
    {
        std::lock_guard lock(m_mutex);
        if (!m_value)
            m_abandoned = true;
        return m_value;
    }

    bool isFulfilled() const
    {
        std::lock_guard lock(m_mutex);
        return m_value.has_value();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<T> m_value;
    bool m_abandoned = false;
};
