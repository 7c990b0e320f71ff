#include "feeds/portfolio/KrakenPortfolio.h"
#include "support/TestMain.h"

#include <QTest>

#include <limits>

using Altnames = QHash<QString, QString>;
using Normalized = KrakenPortfolio::Normalized;
using Holdings = QList<KrakenPortfolio::Holding>;
using Series = QList<KrakenPortfolio::ValuePoint>;

// Kraken's asset codes as symbols, and the value history of several holdings.
class KrakenPortfolioTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Altnames>("altnames");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("earn");
        QTest::newRow("legacy bitcoin") << "XXBT" << Altnames() << "BTC" << false;
        QTest::newRow("legacy doge") << "XXDG" << Altnames() << "DOGE" << false;
        QTest::newRow("legacy euro") << "ZEUR" << Altnames() << "EUR" << false;
        QTest::newRow("altname") << "XETH" << Altnames{{"XETH", "ETH"}} << "ETH" << false;
        QTest::newRow("staked ETH2") << "ETH2.S" << Altnames{{"ETH2", "ETH2"}} << "ETH" << true;
        QTest::newRow("ETH2 alone") << "ETH2" << Altnames() << "ETH" << false;
        QTest::newRow("staked DOT") << "DOT.S" << Altnames{{"DOT", "DOT"}} << "DOT" << true;
        QTest::newRow("earn suffix, three letters") << "XBT.M" << Altnames{{"XXBT", "XBT"}} << "BTC" << true;
        QTest::newRow("altname with a dot ignored") << "XXBT" << Altnames{{"XXBT", "XBT.M"}} << "BTC" << false;
        QTest::newRow("X code not legacy") << "XTZZ" << Altnames() << "XTZZ" << false;
        QTest::newRow("Z code not legacy") << "ZZZZ" << Altnames{{"XXBT", "XBT"}} << "ZZZZ" << false;
        QTest::newRow("five letters") << "XXBTC" << Altnames() << "XXBTC" << false;
        QTest::newRow("plain") << "SOL" << Altnames() << "SOL" << false;
        QTest::newRow("only the first dot splits") << "ADA.S.X" << Altnames() << "ADA" << true;
        QTest::newRow("trailing dot") << "ADA." << Altnames() << "ADA" << false;
        QTest::newRow("leading dot") << ".S" << Altnames() << "S" << false;
        QTest::newRow("empty") << "" << Altnames() << "" << false;
    }
    void normalize()
    {
        QFETCH(QString, code);
        QFETCH(Altnames, altnames);
        QFETCH(QString, symbol);
        QFETCH(bool, earn);
        QCOMPARE(KrakenPortfolio::normalize(code, altnames), (Normalized{symbol, earn}));
    }

    void symbolsAndCodes()
    {
        QCOMPARE(KrakenPortfolio::kraken(QStringLiteral("BTC")), QStringLiteral("XBT"));
        QCOMPARE(KrakenPortfolio::kraken(QStringLiteral("DOGE")), QStringLiteral("XDG"));
        QCOMPARE(KrakenPortfolio::kraken(QStringLiteral("ETH")), QStringLiteral("ETH"));
        QCOMPARE(KrakenPortfolio::display(QStringLiteral("XDG")), QStringLiteral("DOGE"));
        QCOMPARE(KrakenPortfolio::display(QStringLiteral("XBT")), QStringLiteral("BTC"));
        QCOMPARE(KrakenPortfolio::display(QStringLiteral("ETH")), QStringLiteral("ETH"));
        QCOMPARE(KrakenPortfolio::fiat(), (QSet<QString>{"EUR", "USD", "GBP", "CAD", "JPY", "AUD", "CHF"}));
    }

    void combine_data()
    {
        QTest::addColumn<Holdings>("holdings");
        QTest::addColumn<double>("cash");
        QTest::addColumn<Series>("series");
        const double huge = std::numeric_limits<double>::max();
        QTest::newRow("none") << Holdings() << 5.0 << Series();
        QTest::newRow("only empty closes") << Holdings{{1, {}}, {2, {}}} << 5.0 << Series();
        QTest::newRow("one holding") << Holdings{{2, {{100, 10}, {200, 11}, {300, 12}}}} << 5.0 << Series{{100, 25}, {200, 27}, {300, 29}};
        QTest::newRow("empty closes add nothing") << Holdings{{7, {}}, {2, {{100, 10}, {200, 11}}}} << 0.0 << Series{{100, 20}, {200, 22}};
        // B starts later: before its first point it counts at its first close.
        QTest::newRow("shorter holding uses its first close") << Holdings{{1, {{100, 1}, {200, 2}, {300, 3}}}, {10, {{200, 5}, {300, 6}}}} << 0.0
                                                              << Series{{100, 51}, {200, 52}, {300, 63}};
        QTest::newRow("first longest wins a tie") << Holdings{{1, {{100, 1}, {300, 3}}}, {1, {{200, 5}, {400, 6}}}} << 0.0
                                                  << Series{{100, 6}, {300, 8}};
        QTest::newRow("a gap keeps the last close") << Holdings{{1, {{100, 1}, {200, 2}, {300, 3}}}, {1, {{50, 10}, {250, 20}}}} << 0.0
                                                    << Series{{100, 11}, {200, 12}, {300, 23}};
        QTest::newRow("a time past any double is left out") << Holdings{{2, {{100, 1}, {200, huge}, {300, 3}}}} << 0.0
                                                            << Series{{100, 2}, {300, 6}};
    }
    void combine()
    {
        QFETCH(Holdings, holdings);
        QFETCH(double, cash);
        QFETCH(Series, series);
        QCOMPARE(KrakenPortfolio::combine(holdings, cash), series);
    }
};

QUILLMOR_TEST(KrakenPortfolioTest)
#include "KrakenPortfolioTest.moc"
