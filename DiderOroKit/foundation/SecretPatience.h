#pragma once

#include <atomic>
#include <chrono>

// How long a caller may wait for a secret backend that answers from another thread.
//
// The main thread waits briefly, so a slow or locked keyring cannot freeze the window;
// once such a wait ran out, later main-thread waits do not wait at all until the backend
// answers something again. Other threads wait long enough for the user to answer an
// unlock prompt.
class SecretPatience
{
public:
    static constexpr double mainThreadSeconds = 2.0;
    static constexpr double otherThreadSeconds = 120.0;

    static bool onMainThread();

    // The wait allowed to the calling thread now (scaled through Timing).
    std::chrono::milliseconds allowance() const;
    // The main thread gave up waiting.
    void gaveUp();
    // The backend answered.
    void answered() { m_stalled.store(false); }
    bool isStalled() const { return m_stalled.load(); }

private:
    std::atomic<bool> m_stalled{false};
};
