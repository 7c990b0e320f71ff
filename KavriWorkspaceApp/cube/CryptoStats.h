#pragma once

#include <QList>
#include <QString>

// Coin prices for the cube's coin cards. For now the naming half (the well-known coins, the
// ticker a card title shows, the money sign of a price) and the record of a coin's day.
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

// The ticker of a coin id (compared in lower case); an unknown id in upper case, cut to
// its first five characters.
QString symbol(const QString &coinId);

// The money sign written before a price in `currency` (compared in lower case): "€", "$",
// "£", "CHF " with its space, "¥", "₿"; any other code in upper case.
QString suffix(const QString &currency);

} // namespace CryptoStats
