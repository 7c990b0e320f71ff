// The walk feed's loop: busy times every pass while the page is wanted, the rain when it is
// older than 15 minutes.
#include "feeds/walk/WalkFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/walk/WalkRain.h"
#include "foundation/Timing.h"

#include <QPointer>

QCoro::Task<> WalkFeed::run(CancelToken cancel)
{
    const QPointer<WalkFeed> self(this);
    while (!cancel.isCancelled() && self) {
        const bool wantedNow = wanted();
        if (wantedNow) {
            try {
                auto refreshing = refresh(cancel);
                co_await std::move(refreshing);
            } catch (const CancelledError &) {
                co_return;
            }
            if (!self)
                co_return;
        }
        ++m_passes;
        // Only a change of the bar's interest ends the wait early; the saves' signals do not.
        const std::function<bool()> changed = [this, self, wantedNow] { return !self || wanted() != wantedNow; };
        auto sleeping = m_wake.sleepUntil(wantedNow ? wantedWait : idleWait, changed, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> WalkFeed::refresh(CancelToken cancel)
{
    const QPointer<WalkFeed> self(this);
    const Config cfg = config();
    const QDateTime now = Timing::now();
    if (m_log.walking && double(m_log.walking->msecsTo(now)) / 1000.0 > forgottenAfter)
        finish(m_log.walking->addMSecs(qint64(std::llround(cfg.length * 1000))));

    const Walks::Span win = Walks::window(now, cfg.from, cfg.to, zone());
    const QDateTime queryFrom = std::min(win.start, now);
    const QDateTime queryTo = std::max(win.end, now.addSecs(qint64(queryAhead)));
    const BusyRead read = m_seams.busy;
    QList<Walks::Span> busy;
    if (read) {
        auto reading = read(queryFrom, queryTo, cfg.calendars);
        busy = co_await std::move(reading);
        if (!self)
            co_return;
    }
    m_busy = busy;

    if (cfg.weather) {
        if (!m_rainAt || double(m_rainAt->msecsTo(now)) / 1000.0 > rainFresh) {
            auto fetching = fetchRain(cfg.metric, cancel);
            co_await std::move(fetching);
            if (!self)
                co_return;
        }
    } else {
        m_rain.clear();
        m_temperature.reset();
        m_weatherCode.reset();
        m_rainAt.reset();
    }
    m_updatedAt = now;
    Q_EMIT updatedAtChanged();
    Q_EMIT changed();
}

QCoro::Task<> WalkFeed::fetchRain(bool metric, CancelToken cancel)
{
    const QPointer<WalkFeed> self(this);
    std::optional<FeedContext::Place> place;
    if (m_context.place) {
        auto resolving = m_context.place();
        place = co_await std::move(resolving);
        if (!self)
            co_return;
    }
    if (!place) {
        setLastError(WalkRain::noPlace);
        co_return;
    }
    const QUrl base = m_seams.forecastBase.isEmpty() ? FeedHosts::base(FeedHosts::forecast) : m_seams.forecastBase;
    FeedHttp::Request request{.url = WalkRain::request(base, place->lat, place->lon, metric), .timeout = WalkRain::timeoutSeconds,
                              .cap = WalkRain::bodyCap};
    request.headers = {{"User-Agent", WalkRain::userAgent()}};
    std::optional<FeedHttp::Reply> reply;
    try {
        auto sending = m_http->send(request, cancel);
        reply = co_await std::move(sending);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &) {
        // No answer: the rain stays as it was.
    }
    if (!self)
        co_return;
    const std::optional<WalkRain::Forecast> forecast =
        reply && reply->status == 200 && !reply->cut ? WalkRain::read(reply->body) : std::nullopt;
    if (!forecast) {
        setLastError(WalkRain::notAnswered);
        co_return;
    }
    m_rain = forecast->rain;
    m_temperature = forecast->temperature;
    m_weatherCode = forecast->weatherCode;
    m_rainAt = Timing::now();
    setLastError(std::nullopt);
}
