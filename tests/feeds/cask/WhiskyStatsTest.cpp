#include "feeds/cask/WhiskyStats.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QJsonValue whiskyAnswer(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}
} // namespace

// The Whiskystats records: reading answers, recognising Whisky IDs, the stored forms.
class WhiskyStatsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whiskyID_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id"); // empty: none
        QTest::newRow("typed with spaces") << " wb123 \n" << "WB123";
        QTest::newRow("bare digits") << "123" << "WB123";
        QTest::newRow("bottle group") << "bg42" << "BG42";
        QTest::newRow("eight digits") << "12345678" << "WB12345678";
        QTest::newRow("nine digits") << "123456789" << "";
        QTest::newRow("WB alone") << "WB" << "";
        QTest::newRow("letter after") << "WB12a" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("Arabic-Indic digits") << "\u0661\u0662" << "";
        QTest::newRow("Whiskybase address") << "https://www.whiskybase.com/whiskies/whisky/4567/some-name" << "WB4567";
        QTest::newRow("Whiskybase, long number, capitals") << "WHISKYBASE.COM/Whiskies/Whisky/1234567890?x=1" << "WB1234567890";
        QTest::newRow("Whiskystats address") << "whiskystats.com/whisky/89" << "WB89";
        QTest::newRow("dot matched literally") << "whiskybaseXcom/whiskies/whisky/12" << "";
        QTest::newRow("other site") << "https://example.com/whisky/89" << "";
    }
    void whiskyID()
    {
        QFETCH(QString, typed);
        QFETCH(QString, id);
        QCOMPARE(WhiskyStats::whiskyID(typed), id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }

    void credits_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("cycle");
        QTest::newRow("full") << QByteArray(R"({"credit_usage":12.9,"credit_limit":500,"credit_cycle":"2026-04-01"})") << 12LL << 500LL << "2026-04-01";
        QTest::newRow("no limit") << QByteArray(R"({"credit_usage":3})") << 3LL << 0LL << "";
        QTest::newRow("usage as text") << QByteArray(R"({"credit_usage":"12","credit_limit":100})") << 0LL << 100LL << "";
        QTest::newRow("past 64 bits") << QByteArray(R"({"credit_usage":1e30,"credit_limit":-1e30})") << 0LL << 0LL << "";
        QTest::newRow("an array body") << QByteArray("[]") << 0LL << 0LL << "";
    }
    void credits()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, usage);
        QFETCH(qint64, limit);
        QFETCH(QString, cycle);
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        const WhiskyStats::Credits read = WhiskyStats::readCredits(whiskyAnswer(answer), at);
        QCOMPARE(read, (WhiskyStats::Credits{usage, limit, cycle.isEmpty() ? std::nullopt : std::optional<QString>(cycle), at}));
    }

    void pricing()
    {
        const WhiskyStats::Pricing read = WhiskyStats::readPricing(whiskyAnswer(R"({
            "whisky_id":"BG7","market_value":120.5,"market_value_date":"2026-03-01","total_trades":7.9,
            "latest_auction_price":{"price_date":"2026-02-20","buyer_price_avg":110,"buyer_price_min":"100","number_of_trades":3},
            "max_auction_price":{"price_date":"2024-01-01","buyer_price":1e30},
            "latest_12m":[1,2],
            "market_value_history":[{"date":"2026-03-01","market_value":120.5},{"date":"2026-02-01","market_value":"118"},
                                    {"date":5,"market_value":1},{"date":"2026-01-01","market_value":117}]})"),
                                                                   QStringLiteral("WB1"));
        WhiskyStats::Pricing expected;
        expected.whiskyId = QStringLiteral("BG7");
        expected.marketValue = 120.5;
        expected.marketValueDate = QStringLiteral("2026-03-01");
        expected.totalTrades = 7;
        expected.latestDate = QStringLiteral("2026-02-20");
        expected.latestAvg = 110;
        expected.latestTrades = 3;
        expected.maxDate = QStringLiteral("2024-01-01");
        expected.maxPrice = 1e30;
        expected.history = {{"2026-03-01", 120.5}, {"2026-01-01", 117}};
        QCOMPARE(read, expected);
    }

    void pricingEmptyOrOdd_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray("[{\"whisky_id\":\"BG1\"}]");
        QTest::newRow("history with a non-object") << QByteArray(R"({"market_value_history":[{"date":"2026-01-01","market_value":1},2]})");
        QTest::newRow("counts past 64 bits") << QByteArray(R"({"total_trades":1e19,"latest_12m":{"number_of_trades":-1e19}})");
    }
    void pricingEmptyOrOdd()
    {
        QFETCH(QByteArray, answer);
        WhiskyStats::Pricing expected;
        expected.whiskyId = QStringLiteral("WB5");
        QCOMPARE(WhiskyStats::readPricing(whiskyAnswer(answer), QStringLiteral("WB5")), expected);
    }

    void historyCapped()
    {
        QJsonArray history;
        for (int i = 0; i < WhiskyStats::maxHistory + 5; ++i)
            history.append(QJsonObject{{"date", QStringLiteral("2026-01-01")}, {"market_value", i}});
        const WhiskyStats::Pricing read = WhiskyStats::readPricing(QJsonObject{{"market_value_history", history}}, QStringLiteral("WB1"));
        QCOMPARE(read.history.size(), WhiskyStats::maxHistory);
        QCOMPARE(read.history.last().v, double(WhiskyStats::maxHistory - 1));
    }

    void lots()
    {
        const QList<WhiskyStats::Lot> read = WhiskyStats::readLots(whiskyAnswer(R"({"listings":[
            {"auction_house":"Catawiki","auction":"  Spring sale\t","auction_end_date":"2026-04-01","lot_number":"17","price_market_code":"NL"},
            {"auction":"\u00a0\u2003Winter\u00a0","lot_number":17},
            {"auction":"\nLine\n"}]})"));
        const QList<WhiskyStats::Lot> expected{{"Catawiki", "Spring sale", "2026-04-01", "17", "NL"},
                                               {"", "Winter", std::nullopt, std::nullopt, std::nullopt},
                                               {"", "\nLine\n", std::nullopt, std::nullopt, std::nullopt}};
        QCOMPARE(read, expected);
        QJsonArray many;
        for (int i = 0; i < WhiskyStats::maxLots + 1; ++i)
            many.append(QJsonObject());
        QCOMPARE(WhiskyStats::readLots(QJsonObject{{"listings", many}}).size(), WhiskyStats::maxLots);
        QVERIFY(WhiskyStats::readLots(whiskyAnswer(R"({"listings":[{},"x"]})")).isEmpty());
    }

    void hits()
    {
        const QList<WhiskyStats::Hit> read = WhiskyStats::readHits(whiskyAnswer(R"({"results":[
            {"whisky_id":"WB1","whisky_name":"One","parent_bottle_group_id":"BG9"},
            {"whisky_id":2,"whisky_name":"Two"},
            {"whisky_id":"WB3"},
            {"whisky_id":"WB4","whisky_name":"Four","parent_bottle_group_id":4}]})"));
        QCOMPARE(read, (QList<WhiskyStats::Hit>{{"WB1", "One", "BG9"}, {"WB4", "Four", std::nullopt}}));
        QVERIFY(WhiskyStats::readHits(whiskyAnswer(R"({"results":[{"whisky_id":"WB1","whisky_name":"One"},1]})")).isEmpty());
        QVERIFY(WhiskyStats::readHits(whiskyAnswer("[]")).isEmpty());
    }

    // The stored forms read back what they wrote, times with their fraction of a second.
    void storedRoundTrips()
    {
        WhiskyStats::Pricing p;
        p.whiskyId = QStringLiteral("WB1");
        p.marketValue = 80.25;
        p.y12Trades = 4;
        p.maxDate = QStringLiteral("2025-05-05");
        p.history = {{"2026-01-01", 80.25}};
        QCOMPARE(WhiskyStats::pricingFromJson(WhiskyStats::toJson(p)), std::optional(p));
        QVERIFY(!WhiskyStats::toJson(p).contains("latestAvg"));
        const WhiskyStats::Credits c{5, 500, std::nullopt, QDateTime::fromMSecsSinceEpoch(1800000000250, Qt::UTC)};
        QCOMPARE(WhiskyStats::toJson(c).value("at").toDouble(), 1800000000.25);
        QCOMPARE(WhiskyStats::creditsFromJson(WhiskyStats::toJson(c)), std::optional(c));
        const WhiskyStats::Lot lot{"House", "Sale", "2026-01-01", std::nullopt, "UK"};
        QCOMPARE(WhiskyStats::lotFromJson(WhiskyStats::toJson(lot)), std::optional(lot));
    }

    void storedRefusals_data()
    {
        QTest::addColumn<QByteArray>("pricing");
        QTest::newRow("no history") << QByteArray(R"({"whiskyId":"WB1"})");
        QTest::newRow("no whiskyId") << QByteArray(R"({"history":[]})");
        QTest::newRow("point without v") << QByteArray(R"({"whiskyId":"WB1","history":[{"d":"2026-01-01"}]})");
        QTest::newRow("value as text") << QByteArray(R"({"whiskyId":"WB1","history":[],"marketValue":"80"})");
        QTest::newRow("count with a fraction") << QByteArray(R"({"whiskyId":"WB1","history":[],"totalTrades":1.5})");
    }
    void storedRefusals()
    {
        QFETCH(QByteArray, pricing);
        QVERIFY(!WhiskyStats::pricingFromJson(whiskyAnswer(pricing)));
    }

    void sentences_data()
    {
        using Kind = WhiskyStats::Failure::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("204") << int(Kind::http) << 204 << "Whiskystats answered HTTP 204.";
        QTest::newRow("key") << int(Kind::key) << 403 << "Whiskystats refused the key.";
        QTest::newRow("not found") << int(Kind::notFound) << 404 << "Whiskystats does not know this Whisky ID.";
        QTest::newRow("rate") << int(Kind::rateLimited) << 429 << "Whiskystats: too many requests, trying later.";
        QTest::newRow("budget") << int(Kind::budget) << 0 << "own text";
    }
    void sentences()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, sentence);
        QCOMPARE((WhiskyStats::Failure{WhiskyStats::Failure::Kind(kind), status, QStringLiteral("own text")}.sentence()), sentence);
    }

    void creditsLeft()
    {
        QCOMPARE((WhiskyStats::Credits{95, 100, {}, {}}.left()), 5);
        QCOMPARE((WhiskyStats::Credits{120, 100, {}, {}}.left()), 0);
        QCOMPARE((WhiskyStats::Credits{-5, std::numeric_limits<qint64>::max(), {}, {}}.left()), std::numeric_limits<qint64>::max());
    }
};

QUILLMOR_TEST(WhiskyStatsTest)
#include "WhiskyStatsTest.moc"
