#include "cube/CryptoStats.h"

#include <algorithm>

namespace CryptoStats {

CoinDay CoinDay::from(QList<double> points, double open)
{
    CoinDay day;
    if (!points.isEmpty()) {
        const auto [low, high] = std::minmax_element(points.begin(), points.end());
        day.low = *low;
        day.high = *high;
        day.current = points.last();
    }
    day.points = std::move(points);
    day.open = open;
    return day;
}

const QList<KnownCoin> &knownCoins()
{
    static const QList<KnownCoin> coins{
        {QStringLiteral("bitcoin"), QStringLiteral("BTC"), QStringLiteral("Bitcoin")},
        {QStringLiteral("ethereum"), QStringLiteral("ETH"), QStringLiteral("Ethereum")},
        {QStringLiteral("ripple"), QStringLiteral("XRP"), QStringLiteral("XRP")},
        {QStringLiteral("solana"), QStringLiteral("SOL"), QStringLiteral("Solana")},
        {QStringLiteral("cardano"), QStringLiteral("ADA"), QStringLiteral("Cardano")},
        {QStringLiteral("dogecoin"), QStringLiteral("DOGE"), QStringLiteral("Dogecoin")},
        {QStringLiteral("litecoin"), QStringLiteral("LTC"), QStringLiteral("Litecoin")},
        {QStringLiteral("polkadot"), QStringLiteral("DOT"), QStringLiteral("Polkadot")},
        {QStringLiteral("chainlink"), QStringLiteral("LINK"), QStringLiteral("Chainlink")},
        {QStringLiteral("binancecoin"), QStringLiteral("BNB"), QStringLiteral("BNB")},
        {QStringLiteral("tron"), QStringLiteral("TRX"), QStringLiteral("TRON")},
        {QStringLiteral("avalanche-2"), QStringLiteral("AVAX"), QStringLiteral("Avalanche")},
        {QStringLiteral("stellar"), QStringLiteral("XLM"), QStringLiteral("Stellar")},
        {QStringLiteral("monero"), QStringLiteral("XMR"), QStringLiteral("Monero")},
        {QStringLiteral("polygon-ecosystem-token"), QStringLiteral("POL"), QStringLiteral("Polygon")},
    };
    return coins;
}

QString symbol(const QString &coinId)
{
    const QString id = coinId.toLower();
    for (const KnownCoin &coin : knownCoins()) {
        if (coin.id == id)
            return coin.ticker;
    }
    return coinId.toUpper().left(5);
}

QString suffix(const QString &currency)
{
    const QString code = currency.toLower();
    if (code == u"eur")
        return QStringLiteral("€");
    if (code == u"usd")
        return QStringLiteral("$");
    if (code == u"gbp")
        return QStringLiteral("£");
    if (code == u"chf")
        return QStringLiteral("CHF ");
    if (code == u"jpy")
        return QStringLiteral("¥");
    if (code == u"btc")
        return QStringLiteral("₿");
    return currency.toUpper();
}

} // namespace CryptoStats
