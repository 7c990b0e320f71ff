#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

// The cancelled flag of one long-running loop.
//
// Coroutines cannot be cancelled from outside, so a loop owns a token, hands copies to the
// waits it makes and checks isCancelled() after every co_await. cancel() sets the flag and
// runs the registered wake-ups at once, so a loop asleep for ten minutes ends now.
// Copies share one state; a default-constructed token is never cancelled.
class CancelToken
{
public:
    CancelToken();

    bool isCancelled() const;
    void cancel() const;

    // Runs `wake` when the token is cancelled (at once, on the cancelling thread).
    // Returns an id for unsubscribe(); 0 when the token was already cancelled and
    // `wake` was not stored.
    quint64 subscribe(std::function<void()> wake) const;
    void unsubscribe(quint64 id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// What an operation throws when it ends because its token was cancelled.
class CancelledError : public std::exception
{
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

// What a loop's owner keeps: the token of the running pass, replaced at every restart.
class LoopHandle
{
public:
    LoopHandle() = default;
    ~LoopHandle() { cancel(); }
    LoopHandle(const LoopHandle &) = delete;
    LoopHandle &operator=(const LoopHandle &) = delete;

    // Cancels the previous loop (if any) and returns the token of the new one.
    CancelToken restart();
    void cancel();
    bool isRunning() const { return m_running && !m_token.isCancelled(); }
    CancelToken token() const { return m_token; }

private:
    CancelToken m_token;
    bool m_running = false;
};
