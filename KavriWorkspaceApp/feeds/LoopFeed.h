#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "foundation/CancelToken.h"
#include "foundation/Timing.h"

#include <qcoro/qcorotask.h>

#include <limits>

// A feed whose work is one loop on the main thread, started and stopped as the hub says and
// waiting on the hub's hits (so it has no wake of its own). A loop that rebuilds its page
// stamps each pass; such a page may be served while wanted and rebuilt under 600 s ago.
class LoopFeed : public Feed
{
    Q_OBJECT
public:
    explicit LoopFeed(FeedContext context)
        : Feed(context.pageId)
        , m_context(std::move(context))
    {
    }

    void start() override { run(m_task.restart()); }
    void stop() override { m_task.cancel(); }
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}

protected:
    // The loop: it checks `cancel` and the feed's life after every co_await.
    virtual QCoro::Task<> run(CancelToken cancel) = 0;

    // The page was rebuilt now: stamps it and announces the change.
    void rebuilt()
    {
        m_rebuiltMs = Timing::monotonicMs();
        Q_EMIT changed();
    }
    // Wanted, and rebuilt under 600 s ago.
    bool freshlyRebuilt() const { return m_context.freshSince(m_rebuiltMs); }
    // When the last rebuild stops counting; the distant past before the first.
    std::optional<qint64> rebuiltUntilMs() const
    {
        return m_rebuiltMs ? *m_rebuiltMs + qint64(FeedContext::wantedSeconds * 1000) : std::numeric_limits<qint64>::min();
    }

    FeedContext m_context;
    std::optional<qint64> m_rebuiltMs; // monotonic

private:
    LoopHandle m_task;
};
