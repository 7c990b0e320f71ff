#include "cube/CryptoStats.h"

namespace CryptoStats {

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

} // namespace CryptoStats
