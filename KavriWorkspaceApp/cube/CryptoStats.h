#pragma once

#include <QList>
#include <QString>

// Coin prices for the cube's coin cards. For now the naming half: the well-known coins and
// the ticker a card title shows.
namespace CryptoStats {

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

} // namespace CryptoStats
