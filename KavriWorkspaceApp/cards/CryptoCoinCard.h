#pragma once

#include "core/shared/CryptoStats.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The coin card: one coin's price today, its change in a green or red pill, the day's low
// and high, and a small chart of the day.
namespace CryptoCoinCard {

// The S x S card bitmap, or nothing for a side of 0 or less or above the kit's maximum.
// An empty coin id draws "Choose a coin"; no day, or one without points, "No data".
std::optional<QByteArray> render(const std::optional<CryptoStats::CoinDay> &day, const QString &coinId, const QString &currency, int size);

// The unit followed by the value in the user's locale with grouping: no fraction digits
// from 1000 on, two from 10 on, four below ("€12.35", "€0.1235"). An ASCII "-" for
// negative values; "—" for a value that is not a finite number.
QString format(double value, const QString &unit);

} // namespace CryptoCoinCard
