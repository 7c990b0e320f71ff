#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Kraken's asset codes as the bar shows them, the fiat set, the codes Kraken uses in pair
// names, and the value history of a portfolio from its holdings' price histories. Pure
// functions over values; a code no rule touches passes through unchanged.
namespace KrakenPortfolio {

struct Normalized {
    QString symbol; // "BTC"
    bool earn = false; // the code carried a suffix after a dot ("DOT.S", "XBT.M")
    friend bool operator==(const Normalized &, const Normalized &) = default;
};

// One candle's close: whole seconds since 1970 and the price.
struct ClosePoint {
    qint64 t = 0;
    double close = 0;
    friend bool operator==(const ClosePoint &, const ClosePoint &) = default;
};

// An amount held and its closes in ascending time.
struct Holding {
    double amount = 0;
    QList<ClosePoint> closes;
};

// The portfolio's value at a time, in its currency.
struct ValuePoint {
    qint64 t = 0;
    double value = 0;
    friend bool operator==(const ValuePoint &, const ValuePoint &) = default;
};

// "EUR", "USD", "GBP", "CAD", "JPY", "AUD", "CHF".
const QSet<QString> &fiat();

// The symbol and earn mark of a balance code, `altnames` mapping Kraken's asset codes to
// their "altname" (may be empty). Every code of one asset meets in one symbol.
Normalized normalize(const QString &code, const QHash<QString, QString> &altnames);
// The symbol shown for a Kraken code ("XBT" gives "BTC").
QString display(const QString &code);
// The code Kraken uses for a symbol in pair names ("BTC" gives "XBT").
QString kraken(const QString &symbol);

// The value at each time of the axis (the times of the holding with the most closes): the
// cash plus each holding's amount times its close at or before that time (its first close
// before its first point). Holdings without closes add nothing; a time whose value is not
// finite is left out.
QList<ValuePoint> combine(const QList<Holding> &holdings, double cash);

} // namespace KrakenPortfolio
