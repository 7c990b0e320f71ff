#pragma once

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/FeedContext.h"
#include "feeds/portfolio/KrakenFeed.h"
#include "foundation/Store.h"
#include "support/LoopbackHttpStub.h"
#include "support/MemorySecretStore.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace KrakenFixture {

// Kraken's published example key (it opens no account).
inline const QString kSecret = QStringLiteral("kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZtuZuj6F1huXg==");
inline const QString kKey = QStringLiteral("TESTKEY-a1b2c3d4e5f6");

inline const QString kPairs = QStringLiteral("/0/public/AssetPairs");
inline const QString kAssets = QStringLiteral("/0/public/Assets");
inline const QString kTicker = QStringLiteral("/0/public/Ticker");
inline const QString kOHLC = QStringLiteral("/0/public/OHLC");
inline const QString kBalance = QStringLiteral("/0/private/Balance");

// Our own answers in Kraken's shapes: a pair list with one pair offline and one record of
// another shape, the asset list, and a ticker per pair key.
inline QByteArray pairsAnswer(bool usdEur = true)
{
    return R"({"error":[],"result":{)" + QByteArray(usdEur ? R"("ZUSDZEUR":{"wsname":"USD/EUR","status":"online"},)" : "") + R"(
        "XXBTZEUR":{"altname":"XBTEUR","wsname":"XBT/EUR","status":"online"},
        "XETHZEUR":{"altname":"ETHEUR","wsname":"ETH/EUR"},
        "XXDGZEUR":{"altname":"XDGEUR","wsname":"XDG/EUR","status":"online"},
        "DOTEUR":{"altname":"DOTEUR","wsname":"DOT/EUR","status":"online"},
        "SOLEUR":{"altname":"SOLEUR","wsname":"SOL/EUR","status":"cancel_only"},
        "XXBTZUSD":{"altname":"XBTUSD","wsname":"XBT/USD","status":"online"},
        "XETHZUSD":{"altname":"ETHUSD","wsname":"ETH/USD","status":"online"},
        "XXBTZGBP":{"wsname":"XBT/GBP","status":"online"},
        "XXBTZCHF":{"wsname":"XBT/CHF","status":"online"},
        "BROKEN":"not a record",
        "NONAME":{"altname":"NONAME"}}})";
}
inline QByteArray assetsAnswer()
{
    return R"({"error":[],"result":{"XXBT":{"altname":"XBT"},"XETH":{"altname":"ETH"},"ZEUR":{"altname":"EUR"},
        "XXDG":{"altname":"XDG"},"DOT":{"altname":"DOT"},"ODD":{"decimals":8}}})";
}
// A ticker record with the last price `c` and the rest of Kraken's fields.
inline QByteArray tickerRecord(const QByteArray &last, const QByteArray &open = "49000")
{
    return R"({"a":[")" + last + R"(","1","1.000"],"b":[")" + last + R"(","2","2.000"],"c":[")" + last
           + R"(","0.01"],"v":["10.5","250.25"],"p":["50100.1","50200.2"],"t":[120,3456],"l":["48000","47000"],"h":["51000","52000"],"o":")"
           + open + R"("})";
}

// One candle row in Kraken's form: time, open, high, low, close, vwap, volume, count.
inline QByteArray candleRow(qint64 t, const QByteArray &close)
{
    return "[" + QByteArray::number(t) + R"(,"1","1","1",")" + close + R"(","1","1",3])";
}

inline QString queryValue(const LoopbackHttpStub::Request &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.queryItems()) {
        if (key == name)
            return QUrl::fromPercentEncoding(value);
    }
    return QString();
}

inline QByteArray balanceAnswer(const QByteArray &entries)
{
    return R"({"error":[],"result":{)" + entries + "}}";
}

// A Kraken feed over the stub, with a real store over a keyring in memory behind the
// hub's road for secrets, and settings of its own.
struct Harness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Store> store;
    std::unique_ptr<AppSettings> settings;
    bool wanted = true;
    std::unique_ptr<KrakenFeed> feed;
    // "pair key/interval" → rows; other candle requests get an empty series.
    QHash<QString, QByteArray> candles;
    // Pair key → ticker record.
    QHash<QByteArray, QByteArray> tickers{{"XXBTZEUR", tickerRecord("50000")}, {"XETHZEUR", tickerRecord("2000", "1900")},
                                          {"XXBTZUSD", tickerRecord("55000")}, {"XETHZUSD", tickerRecord("2200")}};

    explicit Harness(const QString &key = kKey, const QString &secret = kSecret, std::optional<QUrl> base = std::nullopt)
    {
        if (!key.isEmpty())
            keyring->put(Store::account(KrakenFeed::keyName), key);
        if (!secret.isEmpty())
            keyring->put(Store::account(KrakenFeed::secretName), secret);
        store = std::make_unique<Store>(folder.path() + QStringLiteral("/store"), keyring);
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        stub.route(kPairs, LoopbackHttpStub::json(pairsAnswer()));
        stub.route(kAssets, LoopbackHttpStub::json(assetsAnswer()));
        stub.route(kBalance, LoopbackHttpStub::json(balanceAnswer(R"("XXBT":"0.1","XETH":"0.001","ZEUR":"100.0")")));
        stub.respond(kTicker, [this](const LoopbackHttpStub::Request &request) {
            QByteArray records;
            for (const QString &pair : queryValue(request, "pair").split(QLatin1Char(','))) {
                const QByteArray record = tickers.value(pair.toLatin1());
                if (!record.isEmpty())
                    records += (records.isEmpty() ? "\"" : ",\"") + pair.toLatin1() + "\":" + record;
            }
            return LoopbackHttpStub::json(R"({"error":[],"result":{)" + records + "}}");
        });
        stub.respond(kOHLC, [this](const LoopbackHttpStub::Request &request) {
            const QString pair = queryValue(request, "pair");
            const QByteArray rows = candles.value(pair + QLatin1Char('/') + queryValue(request, "interval"), "[]");
            return LoopbackHttpStub::json(R"({"error":[],"result":{")" + pair.toLatin1() + R"(":)" + rows + R"(,"last":1700000000}})");
        });
        FeedContext context;
        context.pageId = QStringLiteral("portfolio");
        context.settings = [this] { return settings.get(); };
        context.pageWanted = [this] { return wanted; };
        // What the hub does with a page's secrets: the store's copy by name, debounced writes.
        context.secret = [this](const QString &name) { return store->loadSecret(name).value_or(QString()); };
        context.setSecret = [this](const QString &name, const QString &value) { store->saveSecret(value, name, true); };
        feed = std::make_unique<KrakenFeed>(context, KrakenFeed::Seams{base.value_or(stub.url(QString()))});
    }

    // The requests of `path`, in order.
    QList<LoopbackHttpStub::Request> asked(const QString &path) const
    {
        QList<LoopbackHttpStub::Request> found;
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            if (request.path() == path)
                found.append(request);
        }
        return found;
    }
    QStringList paths() const
    {
        QStringList found;
        for (const LoopbackHttpStub::Request &request : stub.received())
            found.append(request.path());
        return found;
    }
};

} // namespace KrakenFixture
