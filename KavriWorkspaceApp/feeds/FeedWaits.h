#pragma once

#include "feeds/FeedContext.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <qcoro/qcorotask.h>

#include <functional>

// The two waits of the feeds' loops.
namespace FeedWaits {

// Sleeps on the hub's hits for up to `limit` seconds, ending early when woken while
// `condition` holds; a plain pause once the hub is gone.
inline QCoro::Task<> untilHit(const FeedContext &context, double limit, std::function<bool()> condition, CancelToken cancel)
{
    WakeSignal alone;
    WakeSignal *hits = context.hits ? context.hits.data() : &alone;
    auto waiting = hits->sleepUntil(limit, std::move(condition), std::move(cancel));
    co_await std::move(waiting);
}

// A sleep of `seconds` that only cancellation cuts short.
inline QCoro::Task<> pause(double seconds, CancelToken cancel)
{
    WakeSignal pause;
    auto sleeping = pause.sleep(seconds, std::move(cancel));
    co_await std::move(sleeping);
}

// The wait after a pass of a loop that keeps pace with the bar: 2 s while the bar looks
// (`looking`), else up to 30 s, ended at once by a fetch of `page`.
inline QCoro::Task<> afterPass(const FeedContext &context, bool looking, const QString &page, CancelToken cancel)
{
    if (looking) {
        auto pausing = pause(2, std::move(cancel));
        co_await std::move(pausing);
        co_return;
    }
    const std::function<bool()> justFetched = [&context, page] { return context.fetchedWithin(page, 5); };
    auto waiting = untilHit(context, 30, justFetched, std::move(cancel));
    co_await std::move(waiting);
}

} // namespace FeedWaits
