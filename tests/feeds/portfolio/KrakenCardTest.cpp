#include "feeds/portfolio/KrakenFeed.h"
#include "KrakenFeedTestAccess.h"
#include "KrakenHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace KrakenFixture;
using Loaded = KrakenFeedTestAccess::Loaded;
using Amount = KrakenFeed::Amount;
using Balances = QMap<QString, Amount>;
using Closes = KrakenFeedTestAccess::Closes;

namespace {
// The pairs Kraken lists for the coins of these tables.
QHash<QString, QString> krakenPairs(bool usdEur = true)
{
    QHash<QString, QString> pairs{{"XBT/EUR", "XXBTZEUR"}, {"ETH/EUR", "XETHZEUR"}, {"XBT/USD", "XXBTZUSD"},
                                  {"ETH/USD", "XETHZUSD"}, {"XBT/CHF", "XXBTZCHF"}, {"XBT/GBP", "XXBTZGBP"}};
    if (usdEur)
        pairs.insert("USD/EUR", "ZUSDZEUR");
    return pairs;
}

// The example: 100 in cash, 0.1 BTC at 50000, 0.001 ETH at 2000.
Loaded example()
{
    Loaded loaded;
    loaded.balances = {{"EUR", {100, 0}}, {"BTC", {0.1, 0}}, {"ETH", {0.001, 0}}};
    loaded.pairs = krakenPairs();
    loaded.tickers = {{"BTC", tickerRecord("50000")}, {"ETH", tickerRecord("2000", "1900")}};
    return loaded;
}

QStringList symbolsOf(const QJsonObject &card)
{
    QStringList symbols;
    for (const QJsonValue &row : card.value("coins").toArray())
        symbols.append(row.toObject().value("sym").toString());
    return symbols;
}

QJsonObject period(const QJsonObject &card, const char *label)
{
    return card.value("periods").toObject().value(QLatin1String(label)).toObject();
}
} // namespace

Q_DECLARE_METATYPE(Balances)

// The portfolio card and the glance line, from loaded data in Kraken's shapes.
class KrakenCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void totals_data()
    {
        QTest::addColumn<Balances>("balances");
        QTest::addColumn<bool>("usdEur");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("cash");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<double>("hiddenValue");
        const Balances held = example().balances;
        Balances dollars = held;
        dollars.insert("USD", {50, 0});
        QTest::newRow("the 5102 example") << held << true << 10.0 << QStringList{"BTC"} << 5102.0 << 100.0 << 1 << 2.0;
        QTest::newRow("dollars without a USD/EUR pair") << dollars << false << 10.0 << QStringList{"BTC"} << 5102.0 << 100.0 << 2 << 2.0;
        // A fiat holding with a direct pair is priced but never gets a row, whatever the minimum.
        QTest::newRow("dollars with a USD/EUR pair") << dollars << true << 0.0 << QStringList{"BTC", "ETH"} << 5147.0 << 100.0 << 1 << 45.0;
        QTest::newRow("no cash") << Balances{{"BTC", {0.1, 0}}} << true << 10.0 << QStringList{"BTC"} << 5000.0 << 0.0 << 0 << 0.0;
        QTest::newRow("minimum above every coin") << held << true << 100000.0 << QStringList() << 5102.0 << 100.0 << 2 << 5002.0;
        QTest::newRow("only cash") << Balances{{"EUR", {100, 0}}} << true << 10.0 << QStringList() << 100.0 << 100.0 << 0 << 0.0;
        QTest::newRow("a coin without a pair") << Balances{{"EUR", {100, 0}}, {"KSM", {3, 0}}} << true << 10.0 << QStringList() << 100.0 << 100.0 << 1
                                              << 0.0;
    }
    void totals()
    {
        QFETCH(Balances, balances);
        QFETCH(bool, usdEur);
        QFETCH(double, minimum);
        FakeClock clock;
        Harness h;
        Loaded loaded = example();
        loaded.balances = balances;
        loaded.pairs = krakenPairs(usdEur);
        loaded.tickers.insert("USD", tickerRecord("0.9"));
        loaded.updatedAt = clock.now().addSecs(-90);
        KrakenFeedTestAccess::load(*h.feed, loaded);
        h.settings->setPortfolioMinValue(minimum);
        const QJsonObject card = h.feed->snapshot();
        QTEST(symbolsOf(card), "coins");
        QTEST(card.value("total").toDouble(), "total");
        QTEST(card.value("cash").toDouble(), "cash");
        QTEST(card.value("hidden").toInt(), "hidden");
        QTEST(card.value("hiddenValue").toDouble(), "hiddenValue");
        QCOMPARE(card.value("updated").toInteger(), clock.now().toSecsSinceEpoch() - 90);
        QCOMPARE(card.value("at").toInteger(), clock.now().toSecsSinceEpoch());
        QCOMPARE(card.value("hasKey").toBool(), true);
        QCOMPARE(card.value("currency").toString(), QStringLiteral("EUR"));
    }

    void nineCoinsGiveEightRows()
    {
        Harness h;
        Loaded loaded;
        for (int i = 1; i <= 9; ++i) {
            const QString coin = QStringLiteral("C%1").arg(i);
            loaded.balances.insert(coin, {double(i * 100), 0});
            loaded.pairs.insert(coin + QStringLiteral("/EUR"), coin + QStringLiteral("ZEUR"));
            loaded.tickers.insert(coin, tickerRecord("1"));
        }
        KrakenFeedTestAccess::load(*h.feed, loaded);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(symbolsOf(card), (QStringList{"C9", "C8", "C7", "C6", "C5", "C4", "C3", "C2"}));
        QCOMPARE(card.value("hidden").toInt(), 1);
        QCOMPARE(card.value("hiddenValue").toDouble(), 100.0);
        QCOMPARE(card.value("total").toDouble(), 4500.0);
        QVERIFY(!card.contains("updated")); // no complete pass yet
    }

    // One coin row: the change against the first day close, else the ticker's opening price,
    // else none; ticker values through their text; "trades" only from a number.
    void coinRow_data()
    {
        QTest::addColumn<QByteArray>("ticker");
        QTest::addColumn<Closes>("day");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QStringList>("absent");
        const Closes day{{1000, 100}, {1900, 105}};
        const QByteArray full = tickerRecord("110", "50");
        QTest::newRow("first day close is the reference")
            << full << day
            << QJsonObject{{"price", 110}, {"value", 11}, {"chg", 0.1}, {"chgAbs", 1.0}, {"high", 52000}, {"low", 47000}, {"vwap", 50200.2},
                           {"volume", 250.25}, {"trades", 3456}, {"open", 50}, {"bid", 110}, {"ask", 110}, {"spark", QJsonArray{100, 105}}}
            << QStringList();
        QTest::newRow("opening price without day candles")
            << full << Closes() << QJsonObject{{"chg", 1.2}, {"chgAbs", 6.0}, {"spark", QJsonArray()}} << QStringList();
        QTest::newRow("neither") << QByteArray(R"({"c":["110","1"]})") << Closes() << QJsonObject{{"price", 110}}
                                 << QStringList{"chg", "chgAbs", "high", "low", "vwap", "volume", "trades", "open", "bid", "ask"};
        QTest::newRow("trades of one element") << QByteArray(R"({"c":["110"],"t":[5],"o":"0"})") << Closes() << QJsonObject()
                                               << QStringList{"trades", "chg"};
        QTest::newRow("trades as text") << QByteArray(R"({"c":["110"],"t":[5,"6"]})") << Closes() << QJsonObject() << QStringList{"trades"};
        QTest::newRow("values that do not read") << QByteArray(R"({"c":["110"],"h":["1","nan"],"l":["1","1e999"],"p":["1"],"v":[1,"0x1p3"],"o":"inf"})")
                                                 << Closes() << QJsonObject() << QStringList{"high", "low", "vwap", "volume", "open", "chg"};
        QTest::newRow("no price") << QByteArray(R"({"c":["nan"],"o":"100"})") << day
                                  << QJsonObject{{"price", 0}, {"value", 0}, {"chg", -1.0}, {"chgAbs", -10.0}} << QStringList();
    }
    void coinRow()
    {
        QFETCH(QByteArray, ticker);
        QFETCH(Closes, day);
        QFETCH(QJsonObject, expected);
        QFETCH(QStringList, absent);
        Harness h;
        Loaded loaded = example();
        loaded.balances = {{"BTC", {0.1, 0.025}}};
        loaded.tickers = {{"BTC", ticker}};
        if (!day.isEmpty())
            loaded.candles["1D"].insert("BTC", day);
        KrakenFeedTestAccess::load(*h.feed, loaded);
        h.settings->setPortfolioMinValue(0);
        const QJsonArray coins = h.feed->snapshot().value("coins").toArray();
        QCOMPARE(coins.size(), 1);
        const QJsonObject row = coins.first().toObject();
        QCOMPARE(row.value("sym").toString(), QStringLiteral("BTC"));
        QCOMPARE(row.value("amount").toDouble(), 0.1);
        QCOMPARE(row.value("earn").toDouble(), 0.025);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (it.value().isDouble())
                QVERIFY2(std::abs(row.value(it.key()).toDouble() - it.value().toDouble()) < 1e-9, qPrintable(it.key()));
            else
                QCOMPARE(row.value(it.key()), it.value());
        }
        for (const QString &key : absent)
            QVERIFY2(!row.contains(key), qPrintable(key));
        QVERIFY(row.value("spark").isArray());
    }

    // Histories: combined from the shown coins' closes over cash and the hidden value, the
    // last value replaced by the total; a period of fewer than two points has no entry.
    void periods()
    {
        Harness h;
        Loaded loaded = example();
        // 0.5 BTC (shown), 0.001 ETH (hidden, worth 2), 100 in cash: the constant is 102.
        loaded.balances.insert("BTC", {0.5, 0});
        loaded.candles["1D"].insert("BTC", {{1000, 40000}, {1900, 45000.25}, {2800, 49000}});
        loaded.candles["1W"].insert("BTC", {{1000, 40000}});
        loaded.candles["1Y"].insert("BTC", {{86400, 0}, {172800, 30000}});
        KrakenFeedTestAccess::load(*h.feed, loaded);
        QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("periods").toObject().keys(), (QStringList{"1D", "1Y"}));
        const QJsonObject day = period(card, "1D");
        QCOMPARE(day.value("t").toArray(), (QJsonArray{1000, 1900, 2800}));
        // 20102, 22602.125 to cents (half away from zero), then the total.
        QCOMPARE(day.value("v").toArray(), (QJsonArray{20102, 22602.13, 25102}));
        QCOMPARE(day.value("hi").toDouble(), 25102.0);
        QCOMPARE(day.value("lo").toDouble(), 20102.0);
        QCOMPARE(day.value("chgAbs").toDouble(), 5000.0);
        QCOMPARE(day.value("chg").toDouble(), 5000.0 / 20102);
        QCOMPARE(period(card, "1Y").value("v").toArray(), (QJsonArray{102, 25102}));
        QCOMPARE(period(card, "1Y").value("chg").toDouble(), 25000.0 / 102);

        // A first value of 0 or less gives no ratio.
        loaded.candles["1Y"].insert("BTC", {{86400, -2000}, {172800, 30000}});
        KrakenFeedTestAccess::load(*h.feed, loaded);
        card = h.feed->snapshot();
        QCOMPARE(period(card, "1Y").value("v").toArray(), (QJsonArray{-898, 25102}));
        QCOMPARE(period(card, "1Y").value("lo").toDouble(), -898.0);
        QCOMPARE(period(card, "1Y").value("chg").toDouble(), 0.0);
    }

    // A shown coin without candles of a period counts only in that period's last point.
    void coinWithoutCandlesJoinsAtTheEnd()
    {
        Harness h;
        Loaded loaded = example();
        loaded.balances = {{"BTC", {0.1, 0}}, {"ETH", {1, 0}}};
        loaded.candles["1D"].insert("BTC", {{1000, 40000}, {1900, 50000}});
        KrakenFeedTestAccess::load(*h.feed, loaded);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(symbolsOf(card), (QStringList{"BTC", "ETH"}));
        QCOMPARE(period(card, "1D").value("v").toArray(), (QJsonArray{4000, 7000}));
    }

    // A product or a sum past the range of a double is no value: the card never holds one.
    void valuesPastAnyDouble()
    {
        Harness h;
        Loaded loaded = example();
        loaded.balances = {{"BTC", {1e300, 0}}, {"ETH", {1, 0}}};
        loaded.tickers = {{"BTC", tickerRecord("1e300")}, {"ETH", tickerRecord("2000")}};
        KrakenFeedTestAccess::load(*h.feed, loaded);
        QCOMPARE(h.feed->value("BTC", "EUR"), std::nullopt);
        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("total").toDouble(), 2000.0);
        QCOMPARE(symbolsOf(card), QStringList{"ETH"});
        loaded.balances.insert("EUR", {1.7e308, 0});
        loaded.tickers.insert("ETH", tickerRecord("1e8"));
        loaded.balances.insert("ETH", {1e300, 0});
        KrakenFeedTestAccess::load(*h.feed, loaded);
        QVERIFY(!h.feed->snapshot().contains("total"));
        QCOMPARE(h.feed->homeLine(), std::nullopt);
    }

    void homeLine_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<bool>("withDay");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        QTest::newRow("0.0004") << QByteArray("10004") << true << QStringLiteral("€10,004") << QString();
        QTest::newRow("0.0005") << QByteArray("10005") << true << QStringLiteral("€10,005 ▲0.1%") << QStringLiteral("up");
        QTest::newRow("-0.0005") << QByteArray("9995") << true << QStringLiteral("€9,995 ▼0.1%") << QStringLiteral("down");
        QTest::newRow("-0.0004") << QByteArray("9996") << true << QStringLiteral("€9,996") << QString();
        QTest::newRow("without 1D") << QByteArray("12000") << false << QStringLiteral("€12,000") << QString();
    }
    void homeLine()
    {
        QFETCH(QByteArray, last);
        QFETCH(bool, withDay);
        Harness h;
        Loaded loaded = example();
        loaded.balances = {{"BTC", {1, 0}}};
        loaded.tickers = {{"BTC", tickerRecord(last)}};
        if (withDay)
            loaded.candles["1D"].insert("BTC", {{1000, 10000}, {1900, 10001}});
        KrakenFeedTestAccess::load(*h.feed, loaded);
        const std::optional<Feed::HomeLine> line = h.feed->homeLine();
        QVERIFY(line);
        QTEST(line->line, "line");
        QTEST(line->tone.value_or(QStringLiteral("none")), "tone");
        QCOMPARE(line->badge, std::nullopt);
    }

    // The total in the card kit's locale (English with the user's region) and the currency
    // chosen; the percentage always with a point, whatever the process's C library locale.
    void homeLineMoney_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("line");
        const QString nbsp = QStringLiteral("\u00a0");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "EUR" << QStringLiteral("€5,102 ▲1.2%");
        QTest::newRow("nl_NL reads en_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "EUR" << QStringLiteral("€5,102 ▲1.2%");
        QTest::newRow("USD") << QLocale(QLocale::English, QLocale::UnitedStates) << "USD" << QStringLiteral("$5,102 ▲1.2%");
        QTest::newRow("CHF") << QLocale(QLocale::English, QLocale::UnitedStates) << "CHF" << (QStringLiteral("CHF") + nbsp + QStringLiteral("5,102 ▲1.2%"));
    }
    void homeLineMoney()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, currency);
        Harness h;
        Loaded loaded = example();
        loaded.balances = {{currency, {100, 0}}, {"BTC", {0.1, 0}}};
        loaded.tickers = {{"BTC", tickerRecord("50020")}};
        loaded.candles["1D"].insert("BTC", {{1000, 49400}, {1900, 50000}});
        h.settings->setPortfolioCurrency(currency);
        KrakenFeedTestAccess::load(*h.feed, loaded);
        QLocale::setDefault(locale);
        const char *previous = setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QByteArray kept = previous ? QByteArray(previous) : QByteArray("C");
        // (5102 − 5040) / 5040 is 1.2 %.
        QCOMPARE(h.feed->snapshot().value("total").toDouble(), 5102.0);
        const QString line = h.feed->homeLine()->line;
        setlocale(LC_NUMERIC, kept.constData());
        QTEST(line, "line");
    }

    // Before the first balance answer, or without a key, there is no total and no line.
    void nothingToSay()
    {
        Harness h;
        QCOMPARE(h.feed->homeLine(), std::nullopt);
        QCOMPARE(h.feed->snapshot().keys(), (QStringList{"at", "currency", "hasKey"}));
        QCOMPARE(h.feed->snapshot().value("hasKey").toBool(), true);
        Harness keyless{QString(), QString()};
        KrakenFeedTestAccess::load(*keyless.feed, example());
        QCOMPARE(keyless.feed->snapshot().keys(), (QStringList{"at", "currency", "hasKey"}));
        QCOMPARE(keyless.feed->homeLine(), std::nullopt);
    }
};

QUILLMOR_TEST(KrakenCardTest)
#include "KrakenCardTest.moc"
