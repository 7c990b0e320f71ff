#include "feeds/portfolio/KrakenPortfolio.h"

#include <algorithm>
#include <cmath>

namespace KrakenPortfolio {

namespace {
// Kraken's older four-letter codes with an "X" or "Z" in front.
const QSet<QString> &krakenLegacy()
{
    static const QSet<QString> codes{
        QStringLiteral("XXBT"), QStringLiteral("XETH"), QStringLiteral("XXRP"), QStringLiteral("XLTC"), QStringLiteral("XXLM"),
        QStringLiteral("XXMR"), QStringLiteral("XZEC"), QStringLiteral("XREP"), QStringLiteral("XETC"), QStringLiteral("XMLN"),
        QStringLiteral("XXDG"), QStringLiteral("ZEUR"), QStringLiteral("ZUSD"), QStringLiteral("ZGBP"), QStringLiteral("ZCAD"),
        QStringLiteral("ZJPY"), QStringLiteral("ZAUD")};
    return codes;
}
} // namespace

const QSet<QString> &fiat()
{
    static const QSet<QString> codes{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CAD"),
                                     QStringLiteral("JPY"), QStringLiteral("AUD"), QStringLiteral("CHF")};
    return codes;
}

QString display(const QString &code)
{
    if (code == u"XBT")
        return QStringLiteral("BTC");
    if (code == u"XDG")
        return QStringLiteral("DOGE");
    return code;
}

QString kraken(const QString &symbol)
{
    if (symbol == u"BTC")
        return QStringLiteral("XBT");
    if (symbol == u"DOGE")
        return QStringLiteral("XDG");
    return symbol;
}

Normalized normalize(const QString &code, const QHash<QString, QString> &altnames)
{
    // At most one split at the first dot, empty parts left out.
    QStringList parts;
    const qsizetype dot = code.indexOf(u'.');
    for (const QString &part : dot < 0 ? QStringList{code} : QStringList{code.left(dot), code.mid(dot + 1)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    const QString base = parts.isEmpty() ? code : parts.first();
    const bool earn = parts.size() == 2;
    QString result;
    const auto alt = altnames.constFind(base);
    if (alt != altnames.cend() && !alt->contains(u'.'))
        result = *alt;
    else if (base.size() == 4 && (base.startsWith(u'X') || base.startsWith(u'Z')) && krakenLegacy().contains(base))
        result = base.mid(1);
    else
        result = base;
    if (result == u"ETH2")
        result = QStringLiteral("ETH");
    return {display(result), earn};
}

QList<ValuePoint> combine(const QList<Holding> &holdings, double cash)
{
    QList<const Holding *> kept;
    for (const Holding &holding : holdings) {
        if (!holding.closes.isEmpty())
            kept.append(&holding);
    }
    if (kept.isEmpty())
        return {};
    const Holding *longest = kept.first();
    for (const Holding *holding : std::as_const(kept)) {
        if (holding->closes.size() > longest->closes.size())
            longest = holding;
    }
    QList<qint64> axis;
    axis.reserve(longest->closes.size());
    for (const ClosePoint &point : longest->closes)
        axis.append(point.t);
    std::sort(axis.begin(), axis.end());

    QList<qsizetype> cursors(kept.size(), 0);
    QList<ValuePoint> series;
    series.reserve(axis.size());
    for (const qint64 time : std::as_const(axis)) {
        double value = cash;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const QList<ClosePoint> &closes = kept.at(i)->closes;
            qsizetype &cursor = cursors[i];
            while (cursor + 1 < closes.size() && closes.at(cursor + 1).t <= time)
                ++cursor;
            value += kept.at(i)->amount * closes.at(cursor).close;
        }
        if (std::isfinite(value))
            series.append({time, value});
    }
    return series;
}

} // namespace KrakenPortfolio
