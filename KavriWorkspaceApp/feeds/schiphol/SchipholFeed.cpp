// The Schiphol feed's two loops and how they wait on the bar.
#include "feeds/schiphol/SchipholFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/schiphol/SchipholPage.h"
#include "foundation/Timing.h"

#include <QPointer>

#include <algorithm>

namespace {

// Seconds since a monotonic stamp, in the program's own seconds (a test's time scale
// shortens them as it shortens the waits).
double boardSecondsSince(qint64 stampMs)
{
    return double(Timing::monotonicMs() - stampMs) / 1000.0 / Timing::scale();
}

// The traffic loop's wait after a pass, by what the bar showed at its start.
double trafficInterval(bool idle, bool wasOpen, bool wasHome)
{
    if (idle)
        return 600;
    return wasOpen ? 10 : wasHome ? 30 : 300;
}

} // namespace

SchipholFeed::SchipholFeed(FeedContext context, Seams seams)
    : SchipholFeed(context,
                   Interest{[context] { return SchipholPage::open(context); }, [context] { return SchipholPage::homeOpen(context); },
                            [context] { return context.pageWanted && context.pageWanted(); }},
                   std::move(seams))
{
}

SchipholFeed::SchipholFeed(FeedContext context, Interest interest, Seams seams)
    : Feed(context.pageId.isEmpty() ? QStringLiteral("schiphol") : context.pageId)
    , m_context(std::move(context))
    , m_interest(std::move(interest))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
{
    loadPlaces();
}

SchipholFeed::~SchipholFeed()
{
    stop();
}

void SchipholFeed::start()
{
    stop();
    trafficLoop(m_trafficLoop.restart());
    boardLoop(m_boardLoop.restart());
}

void SchipholFeed::stop()
{
    m_trafficLoop.cancel();
    m_boardLoop.cancel();
}

int SchipholFeed::runningLoops() const
{
    return int(m_trafficLoop.isRunning()) + int(m_boardLoop.isRunning());
}

void SchipholFeed::announce()
{
    Q_EMIT changed();
}

QUrl SchipholFeed::aircraftBase() const
{
    return m_seams.aircraft.isEmpty() ? FeedHosts::base(FeedHosts::adsbAircraft) : m_seams.aircraft;
}

QUrl SchipholFeed::routesBase() const
{
    return m_seams.routes.isEmpty() ? FeedHosts::base(FeedHosts::aircraftRoutes) : m_seams.routes;
}

QUrl SchipholFeed::apiBase() const
{
    return m_seams.api.isEmpty() ? FeedHosts::base(FeedHosts::schipholAPI) : m_seams.api;
}

QUrl SchipholFeed::tokenBase() const
{
    return m_seams.token.isEmpty() ? FeedHosts::base(FeedHosts::schipholSignIn) : m_seams.token;
}

QCoro::Task<> SchipholFeed::trafficPass(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    auto polling = pollTraffic(cancel);
    co_await std::move(polling);
    if (!self || cancel.isCancelled())
        co_return;
    auto resolving = resolveRoutes(cancel);
    co_await std::move(resolving);
}

QCoro::Task<> SchipholFeed::boardPass(CancelToken cancel)
{
    auto polling = pollBoard(std::move(cancel));
    co_await std::move(polling);
}

QCoro::Task<> SchipholFeed::trafficLoop(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    // Copied: the loop may outlive a restart that replaces them.
    const Interest interest = m_interest;
    while (!cancel.isCancelled() && self) {
        const bool wasOpen = interest.open();
        const bool wasHome = interest.home();
        const bool idle = !wasOpen && !interest.installed();
        if (!idle) {
            auto passing = trafficPass(cancel);
            co_await std::move(passing);
            if (!self || cancel.isCancelled())
                co_return;
        }
        // A signal ends the wait only when the page became more wanted than it was.
        const std::function<bool()> moreWanted = [self, interest, wasOpen, wasHome, idle] {
            if (!self)
                return true;
            if (!wasOpen && interest.open())
                return true;
            if (!wasOpen && !wasHome && interest.home() && interest.installed())
                return true;
            return idle && interest.installed();
        };
        auto waiting = m_wake.sleepUntil(trafficInterval(idle, wasOpen, wasHome), moreWanted, cancel);
        co_await std::move(waiting);
    }
}

QCoro::Task<> SchipholFeed::boardLoop(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const Interest interest = m_interest;
    std::optional<qint64> lastStartMs; // monotonic; none before the first pass
    const auto since = [&lastStartMs] { return lastStartMs ? boardSecondsSince(*lastStartMs) : 1e18; };
    while (!cancel.isCancelled() && self) {
        const bool isOpen = interest.open();
        double wait = 600;
        if ((isOpen || interest.installed()) && hasCredentials()) {
            const double period = isOpen ? 180 : 900;
            if (m_credentialsChanged || since() >= period) {
                m_credentialsChanged = false;
                lastStartMs = Timing::monotonicMs();
                auto polling = boardPass(cancel);
                co_await std::move(polling);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            // A change that came while the pass ran (no one was waiting to hear it) is not lost.
            if (m_credentialsChanged)
                continue;
            wait = std::max(5.0, period - since());
        }
        const std::function<bool()> due = [this, self, interest, &since] {
            if (!self || m_credentialsChanged)
                return true;
            const bool open = interest.open();
            if (!(open || interest.installed()) || !hasCredentials())
                return false;
            return since() >= (open ? 180 : 900);
        };
        auto waiting = m_wake.sleepUntil(wait, due, cancel);
        co_await std::move(waiting);
    }
}
