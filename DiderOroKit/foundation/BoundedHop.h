#pragma once

#include <functional>
#include <memory>
#include <optional>

class QObject;

// A synchronous hop onto the thread of `context` (the main thread, for the hub) that waits a
// bounded time. It posts the work as a queued call and never uses a blocking queued
// connection, so a busy or stuck main thread costs the caller at most the time-out; work
// that has not started by then is skipped. Called on `context`'s own thread it runs the work
// directly instead of waiting for itself. `context` must outlive the call.
namespace BoundedHop {
// True when the work ran to its end within the time-out.
bool run(QObject *context, std::function<void()> work, double timeoutSeconds);

template <typename T>
std::optional<T> call(QObject *context, std::function<T()> work, double timeoutSeconds)
{
    auto result = std::make_shared<std::optional<T>>();
    const bool done = run(context, [result, work = std::move(work)] { *result = work(); }, timeoutSeconds);
    if (!done)
        return std::nullopt;
    return std::move(*result);
}
} // namespace BoundedHop
