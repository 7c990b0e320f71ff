#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>

// A result that arrives once, from whichever of several sources comes first, and the one
// coroutine that waits for it. Copies share one state, so a signal handler, a timer and
// close() can each hold one; the first finish() wins and the others find it done.
//
// The waiter is resumed from the event loop of the current thread, never from inside
// finish(): the code that delivers a result (a socket's signal, close()) has returned
// before the caller runs on, so the caller may close or destroy whatever delivered it.
template<typename T>
class OneShot
{
public:
    OneShot()
        : m_state(std::make_shared<State>())
    {
    }

    bool isDone() const { return m_state->value.has_value(); }

    bool finish(T value) const
    {
        if (m_state->value)
            return false;
        m_state->value.emplace(std::move(value));
        if (std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        return true;
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
            T await_resume() { return std::move(*state->value); }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};
