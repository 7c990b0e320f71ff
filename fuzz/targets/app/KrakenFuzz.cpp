// Kraken's balance and candle answers as the portfolio reads them.
#include "FuzzTarget.h"

#include "feeds/portfolio/KrakenFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(kraken)
{
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    (void)KrakenFeed::readBalances(answer, {{QStringLiteral("XXBT"), QStringLiteral("XBT")}, {QStringLiteral("XETH"), QStringLiteral("ETH")}});
    (void)KrakenFeed::readCandles(answer, 30);
}
