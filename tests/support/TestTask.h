#pragma once

#include "protocol/DiderOroError.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// Runs coroutines from tests: start() lets one run while the test goes on, finish() waits
// (turning the event loop) until it has ended. What it returned or the DiderOroError it
// threw is kept, so a test can compare either; any other exception is kept as well.
namespace TestTask {

template<typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::optional<DiderOroError> error;
    // Any other exception the task ended with.
    std::exception_ptr otherError;

    QString errorText() const { return error ? error->message() : QString(); }
    template<typename E>
    bool threw() const
    {
        try {
            if (otherError)
                std::rethrow_exception(otherError);
        } catch (const E &) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (const DiderOroError &error) {
        outcome->error = error;
    } catch (...) {
        outcome->otherError = std::current_exception();
    }
    outcome->done = true;
}

template<typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> &&task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    capture(std::move(task), outcome);
    return outcome;
}

// Waits at most `limitMs` of real time; a task still running then fails the wait.
template<typename T>
Outcome<T> finish(QCoro::Task<T> &&task, int limitMs = 10000)
{
    const auto outcome = start(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->done; }, limitMs))
        qWarning("TestTask: the task was still running after %d ms", limitMs);
    return *outcome;
}

} // namespace TestTask
