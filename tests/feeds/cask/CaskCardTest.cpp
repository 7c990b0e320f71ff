#include "feeds/FeedDays.h"
#include "feeds/cask/CaskFeed.h"
#include "CaskHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QLocale>
#include <QTest>

#include <limits>

using namespace CaskFixture;

namespace {
QDateTime caskNow()
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
}

WhiskyStats::Pricing caskPriced(std::optional<double> market, QList<WhiskyStats::Point> history = {}, std::optional<double> latestAvg = std::nullopt)
{
    WhiskyStats::Pricing pricing;
    pricing.whiskyId = QStringLiteral("WB1");
    pricing.marketValue = market;
    pricing.latestAvg = latestAvg;
    pricing.history = std::move(history);
    return pricing;
}

QString caskDay(int daysFromNow)
{
    return FeedDays::text(caskNow().addDays(daysFromNow));
}

// A feed over files holding `bottles` and one entry per Whisky ID.
struct CaskCardBench {
    CaskHarness h;
    CaskFeed *feed = nullptr;

    CaskCardBench(const QList<CaskBottle> &bottles, const QMap<QString, CaskCache::Entry> &entries, bool hasKey = true)
    {
        QJsonArray list;
        for (const CaskBottle &bottle : bottles)
            list.append(bottle.toJson());
        h.write("cask.json", QJsonDocument(QJsonObject{{"bottles", list}}).toJson());
        CaskCache cache;
        cache.entries = entries;
        h.write("cask-cache.json", cache.encode());
        if (!hasKey)
            h.key.clear();
        feed = &h.make();
    }
    QJsonObject row(int i) const { return feed->snapshot().value("bottles").toArray().at(i).toObject(); }
};

CaskCache::Entry caskEntry(std::optional<WhiskyStats::Pricing> pricing)
{
    CaskCache::Entry entry;
    entry.pricing = std::move(pricing);
    return entry;
}
} // namespace

// The card the bar's cask page receives.
class CaskCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyCollection()
    {
        FakeClock clock(caskNow());
        CaskCardBench bench({}, {});
        const QJsonObject card = bench.feed->snapshot();
        QCOMPARE(card.value("bottles").toArray().size(), 0);
        QCOMPARE(card.value("n").toInt(), 0);
        QCOMPARE(card.value("priced").toInt(), 0);
        QCOMPARE(card.value("total").toDouble(), 0.0);
        QCOMPARE(card.value("d30").toDouble(), 0.0);
        QCOMPARE(card.value("every").toInt(), 7);
        QCOMPARE(card.value("currency").toString(), QStringLiteral("EUR"));
        QCOMPARE(card.value("locale").toString(), QLocale::system().bcp47Name());
        QVERIFY(!card.contains("cost") && !card.contains("credits") && !card.contains("error"));
        QCOMPARE(card.value("at").toInteger(), caskNow().toSecsSinceEpoch());
    }

    // Paid against worth: per row and for the whole collection.
    void costs()
    {
        FakeClock clock(caskNow());
        CaskCardBench bench({caskBottle("WB1", 3, 50)}, {{"WB1", caskEntry(caskPriced(80))}});
        const QJsonObject card = bench.feed->snapshot();
        const QJsonObject row = bench.row(0);
        QCOMPARE(row.value("sub").toDouble(), 240.0);
        QCOMPARE(row.value("vsBuy").toDouble(), 0.6);
        QCOMPARE(card.value("cost").toDouble(), 150.0);
        QCOMPARE(card.value("costValue").toDouble(), 240.0);
        QCOMPARE(card.value("vsBuy").toDouble(), 0.6);
        QCOMPARE(card.value("total").toDouble(), 240.0);
    }

    void paidNothing()
    {
        FakeClock clock(caskNow());
        CaskCardBench bench({caskBottle("WB1", 1, 0)}, {{"WB1", caskEntry(caskPriced(80))}});
        QCOMPARE(bench.row(0).value("vsBuy").toDouble(), 0.0);
        QVERIFY(!bench.feed->snapshot().contains("cost"));
    }

    // Two rows of one whisky share its value; only the one with a price adds to the cost.
    void twoRowsOneWhisky()
    {
        FakeClock clock(caskNow());
        CaskCardBench bench({caskBottle("WB1", 1, 40), CaskBottle{"b", "WB1", "Again", 2, std::nullopt, std::nullopt}},
                            {{"WB1", caskEntry(caskPriced(80))}});
        const QJsonObject card = bench.feed->snapshot();
        QCOMPARE(card.value("cost").toDouble(), 40.0);
        QCOMPARE(card.value("costValue").toDouble(), 80.0);
        QCOMPARE(card.value("total").toDouble(), 240.0);
        QCOMPARE(card.value("priced").toInt(), 2);
        QCOMPARE(card.value("n").toInt(), 3);
        QCOMPARE(bench.row(0).value("value"), bench.row(1).value("value"));
    }

    void valueAndPending_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<bool>("priced");
        QTest::addColumn<double>("latestAvg");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("pending"); // empty with `priced`: a value
        QTest::newRow("latest average stands in") << true << true << 120.0 << QString() << QString();
        QTest::newRow("neither value") << true << true << -1.0 << QString() << "waiting for prices";
        QTest::newRow("never priced") << true << false << -1.0 << QString() << "waiting for prices";
        QTest::newRow("a stored failure") << true << false << -1.0 << "Whiskystats answered HTTP 500." << "Whiskystats answered HTTP 500.";
        QTest::newRow("no key") << false << false << -1.0 << QString() << "";
    }
    void valueAndPending()
    {
        QFETCH(bool, hasKey);
        QFETCH(bool, priced);
        QFETCH(double, latestAvg);
        QFETCH(QString, error);
        QFETCH(QString, pending);
        FakeClock clock(caskNow());
        CaskCache::Entry entry = caskEntry(priced ? std::optional(caskPriced(std::nullopt, {}, latestAvg < 0 ? std::nullopt : std::optional(latestAvg)))
                                                  : std::nullopt);
        if (!error.isEmpty())
            entry.error = error;
        CaskCardBench bench({caskBottle("WB1")}, {{"WB1", entry}}, hasKey);
        const QJsonObject row = bench.row(0);
        if (latestAvg > 0) {
            QCOMPARE(row.value("value").toDouble(), latestAvg);
            QVERIFY(!row.contains("pending"));
        } else {
            QCOMPARE(row.value("pending").toString(), pending);
            QVERIFY(!row.contains("value"));
        }
        QCOMPARE(row.contains("err"), !error.isEmpty());
        QCOMPARE(bench.feed->snapshot().value("hasKey").toBool(), hasKey);
    }

    void d30()
    {
        FakeClock clock(caskNow());
        // Newest first: the value on or before 30 days ago is 50.
        CaskCardBench bench({caskBottle("WB1"), caskBottle("WB2")},
                            {{"WB1", caskEntry(caskPriced(80, {{caskDay(-1), 80}, {caskDay(-31), 50}, {caskDay(-60), 40}}))},
                             {"WB2", caskEntry(caskPriced(100, {{caskDay(-5), 100}}))}});
        const QJsonObject card = bench.feed->snapshot();
        QCOMPARE(bench.row(0).value("wid").toString(), QStringLiteral("WB2"));
        QCOMPARE(bench.row(1).value("d30").toDouble(), 0.6);
        // No point that far back: no change.
        QCOMPARE(bench.row(0).value("d30").toDouble(), 0.0);
        QCOMPARE(card.value("d30").toDouble(), (180.0 - 150.0) / 150.0);
    }

    void lots()
    {
        FakeClock clock(caskNow());
        CaskCache::Entry entry = caskEntry(std::nullopt);
        entry.lots = QList<WhiskyStats::Lot>{{"A", "next week", caskDay(7), "1", "NL"},
                                             {"B", "yesterday", caskDay(-1), std::nullopt, std::nullopt},
                                             {"C", "today", caskDay(0), std::nullopt, std::nullopt},
                                             {"D", "no end", std::nullopt, std::nullopt, std::nullopt}};
        CaskCardBench bench({caskBottle("WB1")}, {{"WB1", entry}});
        const QJsonObject row = bench.row(0);
        QCOMPARE(row.value("nLots").toInt(), 3);
        QStringList houses;
        for (const QJsonValue &lot : row.value("lots").toArray())
            houses.append(lot.toObject().value("house").toString());
        QCOMPARE(houses, (QStringList{"D", "C", "A"}));
        const QJsonObject first = row.value("lots").toArray().first().toObject();
        QCOMPARE(first.value("end").toString(), QString());
        QCOMPARE(first.value("lot").toString(), QString());
        QVERIFY(!row.value("lots").toArray().last().toObject().contains("market"));

        CaskCache::Entry six = caskEntry(std::nullopt);
        six.lots = QList<WhiskyStats::Lot>();
        for (int i = 0; i < 6; ++i)
            six.lots->append({"H", "A", caskDay(i + 1), std::nullopt, std::nullopt});
        CaskCardBench many({caskBottle("WB2")}, {{"WB2", six}});
        QCOMPARE(many.row(0).value("lots").toArray().size(), 4);
        QCOMPARE(many.row(0).value("nLots").toInt(), 6);
    }

    void sparkline()
    {
        const QDateTime now = caskNow();
        // The oldest point 10 days back: the line spans those days, newest last.
        const CaskFeed::Spark recent = CaskFeed::spark({{caskDay(0), 12.345}, {caskDay(-10), 10}}, 24, 48, now);
        QCOMPARE(FeedDays::text(recent.from), caskDay(-10));
        QCOMPARE(recent.values.size(), 48);
        QCOMPARE(recent.values.first(), 10.0);
        QCOMPARE(recent.values.last(), 12.345);
        // Older than 24 months: it starts 24 months back.
        const CaskFeed::Spark old = CaskFeed::spark({{caskDay(0), 2}, {QStringLiteral("2020-01-01"), 1}}, 24, 48, now);
        QCOMPARE(old.from, now.addMonths(-24));
        // One point, dated tomorrow: its value twice.
        QCOMPARE(CaskFeed::spark({{caskDay(1), 7}}, 24, 48, now).values, (QList<double>{7, 7}));
        QVERIFY(CaskFeed::spark({{QStringLiteral("soon"), 7}}, 24, 48, now).values.isEmpty());

        FakeClock clock(now);
        CaskCardBench bench({caskBottle("WB1")}, {{"WB1", caskEntry(caskPriced(12.345, {{caskDay(0), 12.345}, {caskDay(-10), 10}}))}});
        QCOMPARE(bench.row(0).value("spark").toArray().last().toDouble(), 12.35);
        QCOMPARE(bench.row(0).value("sparkFrom").toString(), CaskFeed::shortDate(caskDay(-10)));
    }

    void value_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<double>("value"); // negative: none
        QTest::newRow("between points") << "2026-01-15" << 9.0;
        QTest::newRow("on a point") << "2026-01-10" << 9.0;
        QTest::newRow("before every point") << "2025-11-30" << -1.0;
    }
    void value()
    {
        QFETCH(QString, day);
        QFETCH(double, value);
        const QList<WhiskyStats::Point> history{{"2026-02-01", 10}, {"2026-01-10", 9}, {"2025-12-01", 8}};
        QCOMPARE(CaskFeed::value(day, history), value < 0 ? std::nullopt : std::optional<double>(value));
    }

    void shortDates()
    {
        FakeClock clock(caskNow());
        QCOMPARE(CaskFeed::shortDate(QStringLiteral("soon")), QStringLiteral("soon"));
        QVERIFY(!CaskFeed::shortDate(QStringLiteral("2026-04-01")).contains(QStringLiteral("2026")));
        QVERIFY(CaskFeed::shortDate(QStringLiteral("2025-04-01")).contains(QStringLiteral("2025")));
    }

    // The figures the row carries from the pricing: the group, the latest and highest
    // auctions, the last twelve months, the age of the prices.
    void pricingFigures()
    {
        FakeClock clock(caskNow());
        WhiskyStats::Pricing p = caskPriced(80);
        p.whiskyId = QStringLiteral("BG7");
        p.latestDate = caskDay(-3);
        p.latestAvg = 79;
        p.maxDate = QStringLiteral("2024-05-05");
        p.maxPrice = 150;
        p.y12Trades = 0;
        CaskCache::Entry entry = caskEntry(p);
        entry.pricedAt = caskNow().addSecs(-(2 * 86400 + 3600));
        CaskCardBench bench({caskBottle("WB1")}, {{"WB1", entry}});
        const QJsonObject row = bench.row(0);
        QCOMPARE(row.value("group").toString(), QStringLiteral("BG7"));
        QCOMPARE(row.value("last").toObject().value("n").toInt(), 0);
        QCOMPARE(row.value("high").toObject().value("p").toDouble(), 150.0);
        QVERIFY(!row.contains("y12"));
        QCOMPARE(row.value("trades").toInt(), 0);
        QCOMPARE(row.value("age").toInt(), 2);
    }

    // The same card until something changes; after midnight it is built anew.
    void memo()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(23, 0), Qt::UTC));
        CaskCardBench bench({caskBottle("WB1")}, {{"WB1", caskEntry(caskPriced(80))}});
        const QJsonObject first = bench.feed->snapshot();
        clock.advance(1800);
        QCOMPARE(bench.feed->snapshot(), first);
        clock.advance(3600);
        QVERIFY(bench.feed->snapshot().value("at") != first.value("at"));
        const QJsonObject second = bench.feed->snapshot();
        bench.feed->saveCache();
        clock.advance(1);
        QVERIFY(bench.feed->snapshot().value("at") != second.value("at"));
    }

    // Counts of bottles add up without overflowing.
    void bottleCountSaturates()
    {
        FakeClock clock(caskNow());
        const qint64 half = qint64(1) << 62; // exact in a JSON number; two of them pass 64 bits
        CaskCardBench bench({CaskBottle{"a", "WB1", "A", half, std::nullopt, std::nullopt}, CaskBottle{"b", "WB2", "B", half, std::nullopt, std::nullopt}}, {});
        QCOMPARE(bench.feed->bottles().size(), 2);
        QCOMPARE(bench.feed->snapshot().value("n").toInteger(), std::numeric_limits<qint64>::max());
    }
};

QUILLMOR_TEST(CaskCardTest)
#include "CaskCardTest.moc"
