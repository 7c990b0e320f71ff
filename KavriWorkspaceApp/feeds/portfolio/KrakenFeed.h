#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/portfolio/KrakenPortfolio.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>

class FeedHttp;

// The portfolio page: the user's Kraken balances, read with the user's own read-only API
// key and private key (the secrets "kraken-key" and "kraken-secret"), priced from Kraken's
// public market data in the chosen currency. While a key is set and the page is wanted it
// makes a pass every 30 s that loads only what is due: the pair and asset lists once a day,
// the balances every 5 minutes, the tickers every pass and each shown coin's candles by
// their period's age. Otherwise it waits 600 s at a time and asks nothing. The API key goes
// only to Kraken in a header; the private key never leaves this computer: it only keys the
// signature. Nothing of it reaches the wire log. Main thread only.
class KrakenFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString keyName = QStringLiteral("kraken-key");
    static inline const QString secretName = QStringLiteral("kraken-secret");

    // A history period of the card: its candles' interval, how many are kept and how old
    // they may grow before they are loaded again.
    struct Period {
        const char *label;
        int interval; // minutes
        int kept;
        double reloadAge; // seconds
    };
    static constexpr std::array<Period, 4> periods{{{"1D", 15, 97, 300}, {"1W", 60, 169, 900}, {"1M", 240, 181, 3600}, {"1Y", 1440, 366, 21600}}};
    static constexpr int maxRows = 8;
    // The largest answer read; past it the answer counts as one without data.
    static constexpr qsizetype answerCap = 16 * 1024 * 1024;

    // The total held of a symbol and the part of it in earn programmes.
    struct Amount {
        double amount = 0;
        double earn = 0;
        friend bool operator==(const Amount &, const Amount &) = default;
    };

    // Where Kraken is (the real API by the user defaults when empty) and the HTTP client (one
    // of the feed's own when null; else it outlives the feed).
    struct Seams {
        QUrl base;
        FeedHttp *http; // null when value-initialised
    };

    explicit KrakenFeed(FeedContext context, Seams seams = {});
    ~KrakenFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // Balances, tickers and every candle series become due for the next pass; the running
    // wait is not cut short.
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }

    // The keys as typed. Setting one stores it trimmed under its secret name, makes the
    // balances due and signals the wake (which does not end the wait by itself).
    const QString &apiKey() const { return m_apiKey; }
    const QString &apiSecret() const { return m_apiSecret; }
    void setApiKey(const QString &typed);
    void setApiSecret(const QString &typed);
    // Both keys hold more than white space.
    bool hasKey() const;
    // The symbols of the last balance answer that are not fiat money.
    int coinCount() const { return m_coinCount; }

    // The settings now: the portfolio's currency and the smallest value that gets a row.
    QString currency() const;
    double minValue() const;

    // Pricing from what is loaded; no request. Priced: the held symbols other than `cur`
    // with a direct pair to it, ascending. Shown: the priced coins (no fiat) worth at least
    // the minimum, most valuable first, at most 8.
    QStringList pricedSymbols(const QString &cur) const;
    QStringList shownSymbols(const QString &cur) const;
    // The last trade's price in the ticker; none when it is missing or unreadable.
    std::optional<double> price(const QString &symbol) const;
    // What the holding of `symbol` is worth in `cur`; none without a price or when the
    // product is not finite.
    std::optional<double> value(const QString &symbol, const QString &cur) const;

    const QMap<QString, Amount> &balances() const { return m_balances; }

    // The readers of Kraken's answers ("result" objects). Balances: amounts that read as
    // decimal numbers above 0, normalised to symbols and added up. Candles: the closes of the
    // first entry other than "last" (rows of more than 4 elements, a number first, a close
    // that reads), the last `kept` of them.
    static QMap<QString, Amount> readBalances(const QJsonObject &answer, const QHash<QString, QString> &altnames);
    static QList<KrakenPortfolio::ClosePoint> readCandles(const QJsonObject &answer, int kept);
    double lastWait() const { return m_lastWait; }

private:
    friend struct KrakenFeedTestAccess;

    struct KrakenError {
        QString message;
    };
    using Params = QList<std::pair<QString, QString>>;

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refresh(CancelToken cancel);
    QCoro::Task<> loadPairs(CancelToken cancel);
    QCoro::Task<> loadBalances(CancelToken cancel);
    QCoro::Task<> loadTickers(QStringList symbols, QString cur, CancelToken cancel);
    QCoro::Task<> loadCandles(Period period, QString pairKey, QString symbol, CancelToken cancel);
    QCoro::Task<QJsonObject> publicCall(QString method, Params params, CancelToken cancel);
    QCoro::Task<QJsonObject> privateCall(QString method, CancelToken cancel);
    // The "result" of an answer; throws KrakenError for an answer without data or with an
    // "error".
    static QJsonObject result(const QByteArray &body, int status, bool cut);
    static QString errorSentence(const QString &error);

    bool wanted() const;
    QString pairKey(const QString &symbol, const QString &cur) const;
    void currencyCheck();
    void fail(const QString &message);

    FeedContext m_context;
    QUrl m_base;
    FeedHttp *m_http;
    WakeSignal m_wake;

    QString m_apiKey;
    QString m_apiSecret;
    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    int m_coinCount = 0;

    // Loaded data; the stamps are monotonic milliseconds, none for the distant past.
    QMap<QString, Amount> m_balances;
    std::optional<qint64> m_balanceAt;
    QHash<QString, QString> m_altnames;
    QHash<QString, QString> m_pairs; // "XBT/EUR" → "XXBTZEUR", online pairs only
    std::optional<qint64> m_pairsAt;
    QHash<QString, QJsonObject> m_tickers;
    std::optional<qint64> m_tickerAt;
    QHash<QString, QHash<QString, QList<KrakenPortfolio::ClosePoint>>> m_candles; // label → symbol → closes
    QHash<QString, QHash<QString, qint64>> m_candleAt;
    QString m_lastCurrency;
    qint64 m_nonce = 0;
    double m_lastWait = 0;
    bool m_ending = false;

    // Last: cancelled first when the feed goes, while everything above still stands.
    LoopHandle m_loop;
};
