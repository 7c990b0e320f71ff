#include "feeds/portfolio/KrakenFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/FeedWaits.h"
#include "feeds/portfolio/KrakenSchedule.h"
#include "feeds/portfolio/PortfolioPage.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QPointer>

KrakenFeed::KrakenFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_base(seams.base.isEmpty() ? FeedHosts::base(FeedHosts::krakenAPI) : seams.base)
    , m_http(seams.http ? seams.http : new FeedHttp(this))
{
    // Read as the store keeps them; loading them does not store them again.
    if (m_context.secret) {
        m_apiKey = m_context.secret(keyName);
        m_apiSecret = m_context.secret(secretName);
    }
}

KrakenFeed::~KrakenFeed()
{
    // The loop ends here, while the members it looks at still stand; it reports nothing.
    m_ending = true;
    m_loop.cancel();
}

void KrakenFeed::start()
{
    run(m_loop.restart());
}

void KrakenFeed::stop()
{
    m_loop.cancel();
}

QString KrakenFeed::currency() const
{
    return PortfolioPage::settingsOf(m_context).currency;
}

double KrakenFeed::minValue() const
{
    return PortfolioPage::settingsOf(m_context).minValue;
}

bool KrakenFeed::wanted() const
{
    return m_context.pageWanted && m_context.pageWanted();
}

bool KrakenFeed::hasKey() const
{
    // White space only; line breaks are not white space here, so a key of a lone line break
    // counts as set (and fails at Kraken).
    const auto blank = [](const QString &text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
            return c.isSpace() && !lineBreak;
        });
    };
    return !blank(m_apiKey) && !blank(m_apiSecret);
}

void KrakenFeed::setApiKey(const QString &typed)
{
    if (typed == m_apiKey)
        return;
    m_apiKey = typed;
    if (m_context.setSecret)
        m_context.setSecret(keyName, typed.trimmed());
    m_balanceAt.reset();
    m_wake.signal();
    Q_EMIT changed();
}

void KrakenFeed::setApiSecret(const QString &typed)
{
    if (typed == m_apiSecret)
        return;
    m_apiSecret = typed;
    if (m_context.setSecret)
        m_context.setSecret(secretName, typed.trimmed());
    m_balanceAt.reset();
    m_wake.signal();
    Q_EMIT changed();
}

void KrakenFeed::refreshNow()
{
    m_balanceAt.reset();
    m_tickerAt.reset();
    m_candleAt.clear();
    m_wake.signal();
}

void KrakenFeed::currencyCheck()
{
    const QString cur = currency();
    if (cur == m_lastCurrency)
        return;
    // Prices and histories belong to one currency; the balances and pairs do not.
    m_lastCurrency = cur;
    m_tickers.clear();
    m_candles.clear();
    m_candleAt.clear();
    m_tickerAt.reset();
    Q_EMIT changed();
}

void KrakenFeed::fail(const QString &message)
{
    m_lastError = message;
    Q_EMIT changed();
}

QCoro::Task<> KrakenFeed::run(CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    while (!cancel.isCancelled() && self) {
        currencyCheck();
        if (hasKey() && wanted()) {
            auto refreshing = refresh(cancel);
            co_await std::move(refreshing);
            if (!self || cancel.isCancelled())
                co_return;
        }
        m_lastWait = KrakenSchedule::wait(hasKey(), hasKey() && wanted());
        const std::function<bool()> ends = [this, self] { return self && KrakenSchedule::signalEndsWait(currency(), m_lastCurrency); };
        auto sleeping = m_wake.sleepUntil(m_lastWait, ends, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> KrakenFeed::refresh(CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    const QString cur = currency();
    try {
        if (KrakenSchedule::pairsDue(m_pairsAt, Timing::monotonicMs(), m_pairs.isEmpty())) {
            auto loading = loadPairs(cancel);
            co_await std::move(loading);
        }
        if (KrakenSchedule::due(m_balanceAt, Timing::monotonicMs(), KrakenSchedule::balanceAge)) {
            auto loading = loadBalances(cancel);
            co_await std::move(loading);
        }
        const QStringList priced = pricedSymbols(cur);
        if (!priced.isEmpty() && KrakenSchedule::due(m_tickerAt, Timing::monotonicMs(), KrakenSchedule::tickerAge)) {
            auto loading = loadTickers(priced, cur, cancel);
            co_await std::move(loading);
        }
        for (const Period &period : periods) {
            const QString label = QLatin1String(period.label);
            for (const QString &symbol : shownSymbols(cur)) {
                const QHash<QString, qint64> stamps = m_candleAt.value(label);
                const std::optional<qint64> at = stamps.contains(symbol) ? std::optional<qint64>(stamps.value(symbol)) : std::nullopt;
                const QString key = pairKey(symbol, cur);
                if (key.isEmpty() || !KrakenSchedule::due(at, Timing::monotonicMs(), period.reloadAge))
                    continue;
                auto pausing = FeedWaits::pause(KrakenSchedule::candlePause, cancel);
                co_await std::move(pausing);
                if (!self || cancel.isCancelled())
                    throw CancelledError();
                auto loading = loadCandles(period, key, symbol, cancel);
                co_await std::move(loading);
            }
        }
        m_lastError.reset();
        m_updatedAt = Timing::now();
        Q_EMIT changed();
    } catch (const KrakenError &error) {
        if (self && !m_ending)
            fail(error.message);
    } catch (const HttpTransportError &error) {
        if (self && !m_ending)
            fail(QStringLiteral("Kraken: ") + error.text());
    } catch (const CancelledError &error) {
        if (self && !m_ending)
            fail(QStringLiteral("Kraken: ") + QString::fromLatin1(error.what()));
    }
}
