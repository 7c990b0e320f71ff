/*
 * Fetches today's price course of a coin and names coins and currencies. today normalises the id
 * and currency and asks the process's Gate for the day. Gate::day serves a stored day while it is
 * young enough; otherwise it joins the fetch already running for that key or starts one. runFetch
 * stores the result and emits fetchSettled, which wakes every waiter. A fetch builds its URL, then
 * get paces the request and retries a rate-limit once, send caps the body size and detects the
 * refusal, and parseMarketChart splits the prices at local midnight. All of it runs on the main
 * thread.
 */
#include "core/shared/CryptoStats.h"

#include "foundation/TextCut.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"
#include "protocol/HttpReplyRead.h"
#include "protocol/HttpTransportError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

namespace {

// The process's gate and the one a test put in its place.
QPointer<CryptoStats::Gate> &cryptoSharedGate()
{
    // Being a QPointer, the stored gate goes null when the gate is destroyed with the application
    // object, and shared() then builds a new one.
    static QPointer<CryptoStats::Gate> gate;
    return gate;
}
// Cleared by replaceShared(nullptr) or by that gate's destructor, so shared() never returns it
// after it is gone.
CryptoStats::Gate *cryptoReplacedGate = nullptr;

// The service's way of saying "too many requests" inside a body, early in it.
bool cryptoSaysRateLimited(const QByteArray &body)
{
    // Only the first 80 bytes are searched, and only the exact text without spaces, so the same
    // words deeper in a normal body do not count.
    return body.left(80).contains("\"error_code\":429");
}

} // namespace

namespace CryptoStats {

CoinDay CoinDay::from(QList<double> points, double open)
{
    CoinDay day;
    if (!points.isEmpty()) {
        // Empty points leave low, high and current at 0.
        const auto [low, high] = std::minmax_element(points.begin(), points.end());
        day.low = *low;
        day.high = *high;
        day.current = points.last();
    }
    day.points = std::move(points);
    day.open = open;
    return day;
}

const QList<KnownCoin> &knownCoins()
{
    static const QList<KnownCoin> coins{
        {QStringLiteral("bitcoin"), QStringLiteral("BTC"), QStringLiteral("Bitcoin")},
        {QStringLiteral("ethereum"), QStringLiteral("ETH"), QStringLiteral("Ethereum")},
        {QStringLiteral("ripple"), QStringLiteral("XRP"), QStringLiteral("XRP")},
        {QStringLiteral("solana"), QStringLiteral("SOL"), QStringLiteral("Solana")},
        {QStringLiteral("cardano"), QStringLiteral("ADA"), QStringLiteral("Cardano")},
        {QStringLiteral("dogecoin"), QStringLiteral("DOGE"), QStringLiteral("Dogecoin")},
        {QStringLiteral("litecoin"), QStringLiteral("LTC"), QStringLiteral("Litecoin")},
        {QStringLiteral("polkadot"), QStringLiteral("DOT"), QStringLiteral("Polkadot")},
        {QStringLiteral("chainlink"), QStringLiteral("LINK"), QStringLiteral("Chainlink")},
        {QStringLiteral("binancecoin"), QStringLiteral("BNB"), QStringLiteral("BNB")},
        {QStringLiteral("tron"), QStringLiteral("TRX"), QStringLiteral("TRON")},
        {QStringLiteral("avalanche-2"), QStringLiteral("AVAX"), QStringLiteral("Avalanche")},
        {QStringLiteral("stellar"), QStringLiteral("XLM"), QStringLiteral("Stellar")},
        {QStringLiteral("monero"), QStringLiteral("XMR"), QStringLiteral("Monero")},
        {QStringLiteral("polygon-ecosystem-token"), QStringLiteral("POL"), QStringLiteral("Polygon")},
    };
    return coins;
}

bool isCoinId(const QString &id)
{
    // The pattern needs at least one character over the whole text. " Bitcoin\t" becomes "bitcoin"
    // and matches, while "usd coin" fails on its space.
    static const QRegularExpression made(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9._-]+")));
    return made.match(TextTrim::spacesAndTabs(id).toLower()).hasMatch();
}

QCoro::Task<std::optional<CoinDay>> today(QString id, QString currency)
{
    const QString coin = TextTrim::spacesAndTabs(id).toLower();
    const QString code = currency.toLower();
    // A blank id returns before the gate is touched. The currency is lower-cased but not trimmed.
    if (coin.isEmpty())
        co_return std::nullopt;
    Gate &gate = Gate::shared();
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    Gate::Fetch fetch = [&gate, coin, code] { return gate.fetchToday(coin, code); };
    std::optional<CoinDay> day = co_await gate.day(coin, code, Gate::maxAgeSeconds, std::move(fetch));
    co_return day;
}

QUrl marketChartUrl(const QUrl &base, const QString &id, const QString &currency)
{
    QUrl url = base;
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    // Percent-encoded whole, so "/", "?" or "#" in an id cannot reach another path.
    path += QStringLiteral("/api/v3/coins/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/market_chart");
    // The path is already encoded and is set strictly; a URL made invalid here is refused by
    // fetchToday before any request.
    url.setPath(path, QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("vs_currency"), QString::fromLatin1(QUrl::toPercentEncoding(currency)));
    query.addQueryItem(QStringLiteral("days"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

std::optional<CoinDay> parseMarketChart(const QByteArray &body, qint64 midnightMs)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue prices = document.object().value(QStringLiteral("prices"));
    if (!prices.isArray())
        return std::nullopt;
    const QJsonArray entries = prices.toArray();
    // A single non-list entry rejects the whole body, while a list entry with too few or
    // non-numeric fields is only skipped below.
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue &entry) { return entry.isArray(); }))
        return std::nullopt;

    QList<double> points;
    std::optional<double> beforeMidnight;
    for (const QJsonValue &value : entries) {
        const QJsonArray entry = value.toArray();
        if (entry.size() < 2 || !entry.at(0).isDouble() || !entry.at(1).isDouble())
            continue;
        const double stamp = entry.at(0).toDouble();
        const double price = entry.at(1).toDouble();
        if (!std::isfinite(stamp) || !std::isfinite(price))
            continue;
        // The before-midnight price keeps the last such entry in list order. Entries at 23:50 and
        // 23:55 yesterday and at 00:05 today give an open of the 23:55 price and the points [00:05
        // price].
        if (stamp < double(midnightMs))
            beforeMidnight = price;
        else
            points.append(price);
    }
    // Just after midnight, with no entry of today yet, the day is the last earlier price alone,
    // opening at itself.
    if (points.isEmpty() && beforeMidnight)
        points.append(*beforeMidnight);
    if (points.isEmpty())
        return std::nullopt;
    const double open = beforeMidnight.value_or(points.first());
    return CoinDay::from(std::move(points), open);
}

Gate::Gate(QUrl baseUrl, QNetworkAccessManager *network, std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_monotonicMs(std::move(monotonicMs))
{
}

Gate::~Gate()
{
    if (cryptoReplacedGate == this)
        cryptoReplacedGate = nullptr;
}

Gate &Gate::shared()
{
    // Q_ASSERT checks this only in debug builds; the static pointers here have no lock.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (cryptoReplacedGate)
        return *cryptoReplacedGate;
    QPointer<Gate> &gate = cryptoSharedGate();
    // The gate is made lazily, with the application object as parent.
    if (!gate)
        gate = new Gate(defaultBaseUrl, nullptr, {}, QCoreApplication::instance());
    return *gate;
}

void Gate::replaceShared(Gate *gate)
{
    cryptoReplacedGate = gate;
}

qint64 Gate::monotonicNow() const
{
    // An injected clock replaces the real one, which lets tests age stored days and spacing.
    return m_monotonicMs ? m_monotonicMs() : Timing::monotonicMs();
}

QCoro::Task<std::optional<CoinDay>> Gate::day(QString id, QString currency, double maxAge, Fetch fetch)
{
    const QString key = id + u'/' + currency;
    // The key looks like "bitcoin/eur". With a maxAge of 120, a day stored 119999 ms ago is served
    // and one stored 120000 ms ago is not.
    if (const auto stored = m_days.constFind(key);
        stored != m_days.cend() && double(monotonicNow() - stored->atMs) < maxAge * 1000.0)
        co_return stored->day;

    // A second caller for the same key joins the pending fetch, and its own `fetch` is never
    // called.
    std::shared_ptr<Pending> pending = m_inflight.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        m_inflight.insert(key, pending);
        runFetch(key, std::move(fetch), pending);
    }
    const QPointer<Gate> self(this);
    // done is checked before each wait, so a fetch that settled before this point, whose signal
    // nobody caught, is not waited for.
    while (!pending->done) {
        // fetchSettled fires for any key, so the loop waits again until this key's Pending is
        // done.
        co_await qCoro(this, &Gate::fetchSettled);
        // If the gate was destroyed while waiting, the caller gets none instead of touching the
        // gate.
        if (!self)
            co_return std::nullopt;
    }
    // A copy: QCoro moves from a non-const lvalue handed to co_return, and the result is shared.
    const std::optional<CoinDay> shared = pending->result;
    if (shared)
        co_return shared;
    // Every waiter keeps the last known course while the service refuses.
    if (const auto stored = m_days.constFind(key); stored != m_days.cend())
        co_return stored->day;
    co_return std::nullopt;
}

QCoro::Task<> Gate::runFetch(QString key, Fetch fetch, std::shared_ptr<Pending> pending)
{
    const QPointer<Gate> self(this);
    std::optional<CoinDay> result;
    try {
        result = co_await fetch();
    } catch (...) {
        result.reset();
    }
    // The result goes into the shared Pending before the gate check, since waiters hold the
    // Pending and not the gate.
    pending->result = result;
    pending->done = true;
    if (!self)
        co_return;
    // Removing the key before the signal means that a later caller finding no fresh day starts a
    // new fetch rather than joining this settled one.
    m_inflight.remove(key);
    // A failed fetch leaves the older stored day in place for the fallback in day().
    if (result)
        m_days.insert(key, Stored{*result, monotonicNow()});
    Q_EMIT fetchSettled(key);
}

QCoro::Task<std::optional<QByteArray>> Gate::get(QUrl url)
{
    const QPointer<Gate> self(this);
    // There are at most two attempts, and the second starts rateLimitPauseSeconds (10 s) after the
    // first answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(Timing::duration(rateLimitPauseSeconds));
            if (!self)
                co_return std::nullopt;
        }
        if (m_lastRequestMs) {
            // Spacing counts from the start of the previous request. With 1.5 s spacing, a start
            // 400 ms ago waits 1100 ms.
            const qint64 waitMs = Timing::msecs(spacingSeconds) - (monotonicNow() - *m_lastRequestMs);
            if (waitMs > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(waitMs));
                if (!self)
                    co_return std::nullopt;
            }
        }
        // The start time is stamped before sending, on the retry too, so concurrent gets space
        // themselves against it.
        m_lastRequestMs = monotonicNow();
        const Answer answer = co_await send(url);
        // Only a rate-limit is retried. A transfer failure or an oversized body returns none at
        // once.
        if (!answer.rateLimited)
            co_return answer.body;
    }
    co_return std::nullopt;
}

QCoro::Task<Gate::Answer> Gate::send(const QUrl &url)
{
    const QNetworkRequest request = HttpReplyRead::request(url, timeoutSeconds);
    QNetworkReply *reply = m_network->get(request);
    // The gate's own manager deletes its replies when the gate goes before the answer came.
    const auto release = qScopeGuard([guarded = QPointer<QNetworkReply>(reply)] {
        if (guarded)
            guarded->deleteLater();
    });
    Answer answer;
    try {
        // One byte past the limit tells a body at the limit from a longer one.
        HttpReplyRead::Body read = co_await HttpReplyRead::read(reply, maxBodyBytes + 1, timeoutSeconds);
        // An oversized body gives an answer that is not rate-limited, so get does not retry it.
        if (read.capped || read.bytes.size() > maxBodyBytes)
            co_return answer;
        answer.rateLimited = read.status == 429 || cryptoSaysRateLimited(read.bytes);
        if (!answer.rateLimited)
            answer.body = std::move(read.bytes);
    } catch (const HttpTransportError &) {
    }
    co_return answer;
}

QCoro::Task<std::optional<CoinDay>> Gate::fetchToday(QString id, QString currency)
{
    const QUrl url = marketChartUrl(m_baseUrl, id, currency);
    if (!url.isValid())
        co_return std::nullopt;
    const std::optional<QByteArray> body = co_await get(url);
    if (!body)
        co_return std::nullopt;
    // Midnight is taken from the wall clock in local time, not from the monotonic clock.
    const qint64 midnightMs = Timing::now().toLocalTime().date().startOfDay().toMSecsSinceEpoch();
    co_return parseMarketChart(*body, midnightMs);
}

QString symbol(const QString &coinId)
{
    const QString id = coinId.toLower();
    for (const KnownCoin &coin : knownCoins()) {
        if (coin.id == id)
            return coin.ticker;
    }
    // An unknown id such as "polygon" gives "POLYG".
    return TextCut::first(coinId.toUpper(), 5);
}

QString suffix(const QString &currency)
{
    const QString code = currency.toLower();
    if (code == u"eur")
        return QStringLiteral("€");
    if (code == u"usd")
        return QStringLiteral("$");
    if (code == u"gbp")
        return QStringLiteral("£");
    if (code == u"chf")
        return QStringLiteral("CHF ");
    if (code == u"jpy")
        return QStringLiteral("¥");
    if (code == u"btc")
        return QStringLiteral("₿");
    return currency.toUpper();
}

} // namespace CryptoStats
