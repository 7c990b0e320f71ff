// The portfolio feed's requests to Kraken and what it keeps of their answers.
#include "feeds/portfolio/KrakenFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/portfolio/KrakenSchedule.h"
#include "feeds/portfolio/KrakenSign.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>

namespace {
const QString kKrakenBadPrivateKey = QStringLiteral("The private key is not valid: paste it again from Kraken.");
const QString kKrakenBadApiKey = QStringLiteral("The API key is not valid: paste it again from Kraken.");

// A key that would break the request's head (a line break inside, a control character).
bool krakenHoldsControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

QString KrakenFeed::pairKey(const QString &symbol, const QString &cur) const
{
    return m_pairs.value(KrakenPortfolio::kraken(symbol) + QLatin1Char('/') + cur);
}

QMap<QString, KrakenFeed::Amount> KrakenFeed::readBalances(const QJsonObject &answer, const QHash<QString, QString> &altnames)
{
    QMap<QString, Amount> balances;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const std::optional<double> amount = Json::decimal(it.value());
        if (!amount || !(*amount > 0))
            continue;
        const KrakenPortfolio::Normalized code = KrakenPortfolio::normalize(it.key(), altnames);
        Amount held = balances.value(code.symbol);
        held.amount += *amount;
        if (code.earn)
            held.earn += *amount;
        // A sum past the range of a double is no amount: the entry is left out.
        if (std::isfinite(held.amount) && std::isfinite(held.earn))
            balances.insert(code.symbol, held);
    }
    return balances;
}

QList<KrakenPortfolio::ClosePoint> KrakenFeed::readCandles(const QJsonObject &answer, int kept)
{
    QJsonValue rows;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (it.key() != u"last") {
            rows = it.value();
            break;
        }
    }
    // Rows only from an array of arrays.
    const QJsonArray table = rows.toArray();
    const bool arrays = std::all_of(table.begin(), table.end(), [](const QJsonValue &row) { return row.isArray(); });
    QList<KrakenPortfolio::ClosePoint> closes;
    for (const QJsonValue &row : arrays ? table : QJsonArray()) {
        const QJsonArray cells = row.toArray();
        if (cells.size() <= 4 || !cells.at(0).isDouble())
            continue;
        const std::optional<qint64> start = Json::truncatedInt64(cells.at(0).toDouble());
        const std::optional<double> close = Json::decimal(cells.at(4));
        if (start && close)
            closes.append({*start, *close});
    }
    if (closes.size() > kept)
        closes = closes.mid(closes.size() - kept);
    return closes;
}

QString KrakenFeed::errorSentence(const QString &error)
{
    if (error == u"EAPI:Invalid key")
        return QStringLiteral("Kraken does not know this API key.");
    if (error == u"EAPI:Invalid signature")
        return QStringLiteral("Kraken rejected the signature: check the private key.");
    if (error == u"EGeneral:Permission denied")
        return QStringLiteral("This key may not query funds: tick \u201cQuery Funds\u201d for it at Kraken.");
    if (error == u"EAPI:Invalid nonce")
        return QStringLiteral("Kraken refused the request's number (nonce); this key may be used elsewhere too. Make a separate key for Quillmor.");
    if (error.startsWith(QLatin1String("EAPI:Rate limit")))
        return QStringLiteral("Kraken's rate limit: Quillmor waits a little.");
    return QStringLiteral("Kraken: ") + error;
}

QJsonObject KrakenFeed::result(const QByteArray &body, int status, bool cut)
{
    QJsonParseError parsed{};
    const QJsonDocument document = cut ? QJsonDocument() : QJsonDocument::fromJson(body, &parsed);
    if (cut || parsed.error != QJsonParseError::NoError || !document.isObject())
        throw KrakenError{QStringLiteral("Kraken answered %1 without data.").arg(status)};
    const QJsonObject answer = document.object();
    const QJsonValue errors = answer.value(QLatin1String("error"));
    if (errors.isArray() && !errors.toArray().isEmpty()) {
        const QJsonArray list = errors.toArray();
        if (std::all_of(list.begin(), list.end(), [](const QJsonValue &e) { return e.isString(); }))
            throw KrakenError{errorSentence(list.first().toString())};
    }
    const QJsonValue found = answer.value(QLatin1String("result"));
    return found.isObject() ? found.toObject() : QJsonObject();
}

QCoro::Task<QJsonObject> KrakenFeed::publicCall(QString method, Params params, CancelToken cancel)
{
    QUrl url = FeedHosts::endpoint(m_base, QStringLiteral("/0/public/") + method);
    if (!params.isEmpty()) {
        QByteArrayList items;
        for (const auto &[name, value] : std::as_const(params))
            items.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value, ","));
        url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    }
    FeedHttp::Request request{.url = url, .timeout = KrakenSchedule::requestTimeout, .cap = answerCap};
    request.redirects = FeedHttp::Redirects::sameOrigin;
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    co_return result(reply.body, reply.status, reply.cut);
}

QCoro::Task<QJsonObject> KrakenFeed::privateCall(QString method, CancelToken cancel)
{
    // Qt sends a raw header as it is: a line break in the key would start a header of its
    // own. Such a key is never sent.
    const QByteArray key = m_apiKey.trimmed().toUtf8();
    if (krakenHoldsControl(m_apiKey.trimmed()))
        throw KrakenError{kKrakenBadApiKey};
    const QString path = QStringLiteral("/0/private/") + method;
    m_nonce = KrakenSchedule::nextNonce(m_nonce, Timing::now().toMSecsSinceEpoch());
    const QString nonce = QString::number(m_nonce);
    const QString body = QStringLiteral("nonce=") + nonce;
    const std::optional<QString> signature = KrakenSign::sign(path, nonce, body, m_apiSecret);
    if (!signature)
        throw KrakenError{kKrakenBadPrivateKey};
    FeedHttp::Request request{.url = FeedHosts::endpoint(m_base, path), .method = "POST", .body = body.toUtf8(),
                              .timeout = KrakenSchedule::requestTimeout, .cap = answerCap, .credential = true};
    request.headers = {{"API-Key", key},
                       {"API-Sign", signature->toLatin1()},
                       {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    // The key goes to Kraken's own origin only, whatever a redirect asks.
    request.redirects = FeedHttp::Redirects::sameOrigin;
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    co_return result(reply.body, reply.status, reply.cut);
}

QCoro::Task<> KrakenFeed::loadPairs(CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    auto askingPairs = publicCall(QStringLiteral("AssetPairs"), {}, cancel);
    const QJsonObject pairAnswer = co_await std::move(askingPairs);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    QHash<QString, QString> pairs;
    for (auto it = pairAnswer.begin(); it != pairAnswer.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        const QJsonValue wsname = record.value(QLatin1String("wsname"));
        const QJsonValue status = record.value(QLatin1String("status"));
        if (!it.value().isObject() || !wsname.isString())
            continue;
        if (status.isString() && status.toString() != u"online")
            continue;
        pairs.insert(wsname.toString(), it.key());
    }
    auto askingAssets = publicCall(QStringLiteral("Assets"), {}, cancel);
    const QJsonObject assetAnswer = co_await std::move(askingAssets);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    QHash<QString, QString> altnames;
    for (auto it = assetAnswer.begin(); it != assetAnswer.end(); ++it) {
        const QJsonValue altname = it.value().toObject().value(QLatin1String("altname"));
        if (it.value().isObject() && altname.isString())
            altnames.insert(it.key(), altname.toString());
    }
    m_pairs = pairs;
    m_altnames = altnames;
    m_pairsAt = Timing::monotonicMs();
}

QCoro::Task<> KrakenFeed::loadBalances(CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    auto asking = privateCall(QStringLiteral("Balance"), cancel);
    const QJsonObject answer = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    const QMap<QString, Amount> balances = readBalances(answer, m_altnames);
    m_balances = balances;
    m_balanceAt = Timing::monotonicMs();
    m_coinCount = int(std::count_if(balances.keyBegin(), balances.keyEnd(), [](const QString &symbol) {
        return !KrakenPortfolio::fiat().contains(symbol);
    }));
    Q_EMIT changed();
}

QCoro::Task<> KrakenFeed::loadTickers(QStringList symbols, QString cur, CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    QHash<QString, QString> symbolOf;
    QStringList keys;
    for (const QString &symbol : std::as_const(symbols)) {
        const QString key = pairKey(symbol, cur);
        if (key.isEmpty())
            continue;
        keys.append(key);
        symbolOf.insert(key, symbol);
    }
    if (keys.isEmpty())
        co_return;
    auto asking = publicCall(QStringLiteral("Ticker"), {{QStringLiteral("pair"), keys.join(QLatin1Char(','))}}, cancel);
    const QJsonObject answer = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (symbolOf.contains(it.key()) && it.value().isObject())
            m_tickers.insert(symbolOf.value(it.key()), it.value().toObject());
    }
    m_tickerAt = Timing::monotonicMs();
    Q_EMIT changed();
}

QCoro::Task<> KrakenFeed::loadCandles(Period period, QString pairKey, QString symbol, CancelToken cancel)
{
    const QPointer<KrakenFeed> self(this);
    const qint64 since = Timing::now().toSecsSinceEpoch() - qint64(period.interval) * 60 * period.kept;
    const Params params{{QStringLiteral("pair"), pairKey},
                        {QStringLiteral("interval"), QString::number(period.interval)},
                        {QStringLiteral("since"), QString::number(since)}};
    auto asking = publicCall(QStringLiteral("OHLC"), params, cancel);
    const QJsonObject answer = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    const QList<KrakenPortfolio::ClosePoint> closes = readCandles(answer, period.kept);
    const QString label = QLatin1String(period.label);
    m_candles[label].insert(symbol, closes);
    m_candleAt[label].insert(symbol, Timing::monotonicMs());
    Q_EMIT changed();
}
