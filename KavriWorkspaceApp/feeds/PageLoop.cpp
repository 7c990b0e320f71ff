#include "feeds/PageLoop.h"

#include "core/PowerState.h"
#include "feeds/MainWindowOnScreen.h"
#include "foundation/Timing.h"

#include <QPointer>

#include <utility>

namespace {
PageLoop::Gate &pageLoopGate()
{
    static PageLoop::Gate gate;
    return gate;
}
} // namespace

PageLoop::PageLoop(double intervalSeconds, Work work, QObject *parent)
    : QObject(parent)
    , m_interval(intervalSeconds)
    , m_work(std::move(work))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PageLoop::pass);
}

PageLoop::~PageLoop() = default;

bool PageLoop::gateOpen()
{
    if (const Gate &gate = pageLoopGate())
        return gate();
    return mainWindowOnScreen() && !PowerState::shared().idle();
}

PageLoop::GateOverride::GateOverride(Gate gate)
    : m_previous(std::exchange(pageLoopGate(), std::move(gate)))
{
}

PageLoop::GateOverride::~GateOverride() { pageLoopGate() = std::move(m_previous); }

void PageLoop::start()
{
    stop();
    m_running = true;
    schedule(0);
}

void PageLoop::stop()
{
    m_running = false;
    m_passPending = false;
    ++m_generation;
    m_timer.stop();
}

void PageLoop::schedule(double seconds)
{
    if (m_running)
        m_timer.start(Timing::msecs(seconds));
}

void PageLoop::pass()
{
    if (!m_running)
        return;
    if (!gateOpen()) {
        schedule(closedRetrySeconds);
        return;
    }
    if (m_working) {
        // A restart while a pass still works: the new pass follows that one's end.
        m_passPending = true;
        return;
    }
    const quint64 generation = m_generation;
    [](QPointer<PageLoop> self, quint64 generation) -> QCoro::Task<> {
        self->m_working = true;
        Q_EMIT self->workingChanged(true);
        auto working = self->m_work();
        co_await std::move(working);
        if (!self)
            co_return;
        self->m_working = false;
        Q_EMIT self->workingChanged(false);
        if (std::exchange(self->m_passPending, false))
            self->schedule(0);
        else if (self->m_generation == generation)
            self->schedule(self->m_interval);
    }(this, generation);
}
