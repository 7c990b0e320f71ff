/*
 * Keeps the sky and temperature for the home glance's weather line. run() loops for the feed's
 * life: while the home glance is wanted and the hub is not dormant, it asks context.weatherNow at
 * most once per everySeconds, keeps the last reading that came back, and emits changed() only when
 * that reading differs. Between passes it waits through FeedWaits::untilHit, given the time left
 * and the `due` rule. homeLine() reads the kept reading and builds the line from it.
 */
#include "feeds/weather/WeatherFeed.h"

#include "feeds/FeedWaits.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QPointer>

#include <limits>

WeatherFeed::WeatherFeed(FeedContext context)
    : LoopFeed(std::move(context))
{
}

WeatherFeed::~WeatherFeed() = default;

QCoro::Task<> WeatherFeed::run(CancelToken cancel)
{
    // The coroutine can outlive the feed across an await; the guard lets each resumption check
    // that the feed still exists before it touches members.
    QPointer<WeatherFeed> self(this);
    const FeedContext &context = m_context;
    std::optional<qint64> lastFetch; // monotonic ms; none is the distant past
    const auto sinceFetch = [&lastFetch] {
        // With no fetch yet, infinity makes the first pass fetch at once. Example: a fetch 250 s
        // ago gives 250.0.
        return lastFetch ? double(Timing::monotonicMs() - *lastFetch) / 1000.0 : std::numeric_limits<double>::infinity();
    };
    // A context without a dormant rule counts as awake.
    const auto looked = [&context] { return context.homeWanted() && !(context.dormant && context.dormant()); };
    const std::function<bool()> due = [looked, sinceFetch] { return looked() && sinceFetch() > everySeconds; };
    while (!cancel.isCancelled() && self) {
        // The longest wait, used while the glance is not looked at.
        double wait = 3600;
        if (looked()) {
            if (sinceFetch() > everySeconds) {
                // Stamped before the fetch, so a failed or slow fetch still counts as a try and
                // the next one waits the full interval.
                lastFetch = Timing::monotonicMs();
                if (context.weatherNow) {
                    auto fetching = context.weatherNow();
                    const std::optional<FeedContext::Weather> weather = co_await std::move(fetching);
                    // While suspended, the feed may have been destroyed or its loop cancelled.
                    if (!self || cancel.isCancelled())
                        co_return;
                    // A failure keeps the last weather; the next try comes in ten minutes.
                    if (weather && weather != m_now) {
                        m_now = weather;
                        Q_EMIT changed();
                    }
                }
            }
            // Example: 599.5 s after a fetch, 600 − 599.5 = 0.5 is raised to 1, so a pass never
            // waits under a second.
            wait = std::max(1.0, everySeconds - sinceFetch());
        }
        auto waiting = FeedWaits::untilHit(context, wait, due, cancel);
        co_await std::move(waiting);
    }
}

std::optional<Feed::HomeLine> WeatherFeed::homeLine() const
{
    // No line before the first reading comes back.
    if (!m_now)
        return std::nullopt;
    HomeLine line{m_now->sky, std::nullopt, std::nullopt, {}};
    // The temperature is added only when rounding yields a value; e.g. a reading that rounds to 22
    // shows as "22°".
    if (const std::optional<qint64> degrees = Json::roundedInt64(m_now->temperature))
        line.more.insert(QStringLiteral("temp"), QString::number(*degrees) + QChar(0x00b0));
    return line;
}
