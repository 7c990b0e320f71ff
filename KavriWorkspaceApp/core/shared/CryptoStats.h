#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Coin prices for the cube's coin cards: today's course of a coin from the CoinGecko market
// chart, behind one gate that caches, shares and paces the requests; and the naming half
// (the well-known coins, the ticker a card title shows, the money sign of a price).
namespace CryptoStats {

// Today's course of one coin in one currency.
struct CoinDay {
    QList<double> points;  // the day's prices in time order
    double open = 0;       // the last price before midnight, else the first point
    double low = 0;
    double high = 0;
    double current = 0;    // the last point
    // The day of `points` (not empty) with low, high and current taken from them.
    static CoinDay from(QList<double> points, double open);
    friend bool operator==(const CoinDay &, const CoinDay &) = default;
};

struct KnownCoin {
    QString id;     // the price service's coin id
    QString ticker;
    QString name;
};

// Fifteen well-known coins, in the order the coin picker lists them.
const QList<KnownCoin> &knownCoins();

// Whether `id`, trimmed of spaces and tabs and lower-cased as today() reads it, is made like
// a price-service id: letters a-z, digits, "-", "_" and ".", and nothing else.
bool isCoinId(const QString &id);

// The ticker of a coin id (compared in lower case); an unknown id in upper case, cut to
// its first five characters.
QString symbol(const QString &coinId);

// The money sign written before a price in `currency` (compared in lower case): "€", "$",
// "£", "CHF " with its space, "¥", "₿"; any other code in upper case.
QString suffix(const QString &currency);

// The price service's address; only its path and query are fixed.
inline const QUrl defaultBaseUrl = QUrl(QStringLiteral("https://api.coingecko.com"));

// Today's course of the coin `id` in `currency`: the id trimmed of spaces and tabs and
// lower-cased, the currency lower-cased. Nothing for a blank id (no request), or when the
// service gives nothing usable and no earlier day of that coin is stored.
QCoro::Task<std::optional<CoinDay>> today(QString id, QString currency);

// The market chart request of one coin: the id is one path segment, whatever it holds.
QUrl marketChartUrl(const QUrl &base, const QString &id, const QString &currency);

// The day in a market chart reply: the prices stamped from `midnightMs` (milliseconds since
// 1970) on, opened by the last price before it. Nothing when the body is not an object with
// a list "prices" of lists, or no entry has a finite time and price.
std::optional<CoinDay> parseMarketChart(const QByteArray &body, qint64 midnightMs);

// The one way to the price service, on the main thread: results are kept per coin and
// currency, callers of one key share one fetch, request starts are spaced, and a
// rate-limited answer is retried once.
class Gate : public QObject
{
    Q_OBJECT
public:
    static constexpr double maxAgeSeconds = 120;
    static constexpr double spacingSeconds = 1.5;
    static constexpr double rateLimitPauseSeconds = 10;
    static constexpr double timeoutSeconds = 20;
    static constexpr qsizetype maxBodyBytes = 1024 * 1024;

    using Fetch = std::function<QCoro::Task<std::optional<CoinDay>>()>;

    // `monotonicMs` measures the age of stored days and the spacing; `network` (kept by the
    // caller) carries the requests, the gate's own when none is given.
    explicit Gate(QUrl baseUrl = defaultBaseUrl, QNetworkAccessManager *network = nullptr,
                  std::function<qint64()> monotonicMs = {}, QObject *parent = nullptr);
    ~Gate() override;

    // The gate of the process, made on first use on the main thread.
    static Gate &shared();
    // Puts `gate` in place of the process's gate while it lives (tests); nullptr restores.
    static void replaceShared(Gate *gate);

    QUrl baseUrl() const { return m_baseUrl; }

    // The day stored under id/currency when younger than `maxAge` seconds; else the result
    // of the fetch running for that key, or of `fetch` started now. When the fetch gives
    // nothing, every caller that waited for it gets the stored day of any age, if any.
    QCoro::Task<std::optional<CoinDay>> day(QString id, QString currency, double maxAge, Fetch fetch);

    // One paced GET: nothing when no reply came, the body was larger than maxBodyBytes, or
    // the service answered twice that too many requests were made.
    QCoro::Task<std::optional<QByteArray>> get(QUrl url);

    // Today's course from the service, uncached.
    QCoro::Task<std::optional<CoinDay>> fetchToday(QString id, QString currency);

Q_SIGNALS:
    void fetchSettled(const QString &key);

private:
    struct Pending {
        bool done = false;
        std::optional<CoinDay> result;
    };
    struct Stored {
        CoinDay day;
        qint64 atMs = 0;
    };
    QCoro::Task<> runFetch(QString key, Fetch fetch, std::shared_ptr<Pending> pending);
    struct Answer {
        std::optional<QByteArray> body;
        bool rateLimited = false;
    };
    QCoro::Task<Answer> send(const QUrl &url);
    qint64 monotonicNow() const;

    QUrl m_baseUrl;
    QNetworkAccessManager *m_network;
    std::function<qint64()> m_monotonicMs;
    QHash<QString, Stored> m_days;
    QHash<QString, std::shared_ptr<Pending>> m_inflight;
    std::optional<qint64> m_lastRequestMs;
};

} // namespace CryptoStats
