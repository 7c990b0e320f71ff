#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The records of the Whiskystats data API as the whisky collection keeps them, the readers
// that fill them from the service's answers, and their stored forms in "cask-cache.json".
// Readers never fail: a member missing or of another JSON kind is absent, a nested object
// that is not one counts as empty, a list with one element that is not an object counts as
// absent. Numbers are read only from JSON numbers; whole numbers drop their fraction, and
// one outside 64 bits is absent. Pure.
namespace WhiskyStats {

// The most history points and listings kept of one answer.
inline constexpr qsizetype maxHistory = 10000;
inline constexpr qsizetype maxLots = 200;

struct Credits {
    qint64 usage = 0;
    qint64 limit = 0;
    std::optional<QString> cycle; // the day the cycle ends, "yyyy-MM-dd"
    QDateTime at;                 // when the balance was read
    // max(0, limit − usage), without overflow.
    qint64 left() const;
    friend bool operator==(const Credits &, const Credits &) = default;
};

struct Point {
    QString d; // the day as sent
    double v = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Pricing {
    QString whiskyId; // the ID priced (a group's on the group fallback)
    std::optional<double> marketValue;
    std::optional<QString> marketValueDate;
    std::optional<qint64> totalTrades;
    std::optional<QString> latestDate;
    std::optional<double> latestAvg;
    std::optional<double> latestMin;
    std::optional<double> latestMax;
    std::optional<qint64> latestTrades;
    std::optional<QString> maxDate;
    std::optional<double> maxPrice;
    std::optional<double> y12Change; // per cent
    std::optional<double> y12Min;
    std::optional<double> y12Max;
    std::optional<double> y12Avg;
    std::optional<qint64> y12Trades;
    QList<Point> history; // newest first, as sent
    friend bool operator==(const Pricing &, const Pricing &) = default;
};

struct Lot {
    QString house;
    QString auction;
    std::optional<QString> end;
    std::optional<QString> lot;
    std::optional<QString> market;
    friend bool operator==(const Lot &, const Lot &) = default;
};

struct Hit {
    QString whiskyId;
    QString name;
    std::optional<QString> group;
    friend bool operator==(const Hit &, const Hit &) = default;
};

// The client's error, and the feed's budget and pacing stops.
struct Failure {
    enum class Kind {
        http,        // another status than 200, 401, 403, 404, 429 (0: no HTTP status)
        budget,      // the hard credit limit; `text` is the sentence
        paced,       // the monthly pacing; `text` is the sentence
        key,         // 401 or 403, or no key
        notFound,    // 404
        rateLimited, // 429
        transport,   // no answer came; `text` is the network's sentence
        unreadable,  // a 200 whose body is no JSON, or too large; `text` says why
    };
    Kind kind = Kind::http;
    int status = 0;
    QString text;
    // The sentence shown to the user.
    QString sentence() const;
    friend bool operator==(const Failure &, const Failure &) = default;
};

// The value of a JSON number; absent for anything else (a number written as text too).
std::optional<double> num(const QJsonValue &value);
// A JSON number as a whole number, fraction dropped; absent outside 64 bits.
std::optional<qint64> whole(const QJsonValue &value);
// The Whisky ID in typed or pasted text: "wb123", "123", "bg42", or an address on the
// Whiskybase or Whiskystats site; absent when none is recognised.
std::optional<QString> whiskyID(const QString &typed);
// a + b, held at the ends of 64 bits rather than wrapping.
qint64 saturatingSum(qint64 a, qint64 b);
// The text with tabs and every Unicode space separator cut from both ends (line breaks stay).
QString trimSpaces(const QString &text);

// The readers of the four answers.
Credits readCredits(const QJsonValue &answer, const QDateTime &at);
QList<Hit> readHits(const QJsonValue &answer);
Pricing readPricing(const QJsonValue &answer, const QString &asked);
QList<Lot> readLots(const QJsonValue &answer);

// The stored forms: field names as keys, absent optionals left out, times as seconds since
// 1970. The readers refuse a missing required key or a value of the wrong kind.
QJsonObject toJson(const Credits &credits);
QJsonObject toJson(const Pricing &pricing);
QJsonObject toJson(const Lot &lot);
std::optional<Credits> creditsFromJson(const QJsonValue &value);
std::optional<Pricing> pricingFromJson(const QJsonValue &value);
std::optional<Lot> lotFromJson(const QJsonValue &value);

// A time as stored: seconds since 1970 with the fraction.
double seconds(const QDateTime &time);
std::optional<QDateTime> timeFromJson(const QJsonValue &value);

} // namespace WhiskyStats
