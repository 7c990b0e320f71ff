/*
 * Tests the cask feed's credit pacing against a fake clock and a loopback HTTP stub from the
 * harness. The static helpers refreshDays and pacedAllowance are checked row by row from data
 * tables. The other tests follow one pattern. They build a CaskHarness and save bottles or write
 * the cache and bottle files. Then they call refreshNow, fetchUnpriced, start or checkCredits and
 * wait with QTRY until the feed is no longer busy. Last, they compare the request paths the stub
 * saw, the cache entries, the pricing error sentence and the wire log. Queued answers are used one
 * per request before a route's answer, which lets a test script successive balance reads.
 */
#include "feeds/FeedDays.h"
#include "feeds/cask/CaskFeed.h"
#include "CaskHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace CaskFixture;

namespace {
// The process's zone for a while (tests run in UTC).
class CaskZone
{
public:
    // Sets TZ and calls tzset so the C library's local time follows the zone; the destructor puts
    // the earlier value back and calls tzset again, so one row's zone does not leak into the next
    // row.
    explicit CaskZone(const char *zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~CaskZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    // The TZ value read before the change, restored on destruction.
    QByteArray m_previous;
};

// Builds a UTC time at a whole hour, noon unless given, so the date cannot move with the local
// zone that a pacing row sets.
QDateTime caskAt(int y, int m, int d, int h = 12)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Gives a balance of zero used and the given limit with no cycle only when a limit is passed, and
// leaves the lots switch absent, off or on as passed; refreshDays reads both.
CaskCache caskCacheOf(std::optional<qint64> limit, std::optional<bool> lots)
{
    CaskCache cache;
    if (limit)
        cache.credits = WhiskyStats::Credits{0, *limit, std::nullopt, {}};
    cache.lots = lots;
    return cache;
}

// The cycle field is written only for a non-empty cycle, so a caller can produce the answer behind
// the no-cycle sentence.
QByteArray caskCreditsAnswer(qint64 usage, qint64 limit, const QString &cycle = QString())
{
    QByteArray body = "{\"credit_usage\":" + QByteArray::number(usage) + ",\"credit_limit\":" + QByteArray::number(limit);
    if (!cycle.isEmpty())
        body += ",\"credit_cycle\":\"" + cycle.toLatin1() + "\"";
    return body + "}";
}
} // namespace

// Pricing: the interval, the monthly pace, the budget stops, refreshes and the loop.
class CaskPricingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void refreshDays_data()
    {
        QTest::addColumn<int>("whiskies");
        QTest::addColumn<int>("limit"); // negative: no balance held
        QTest::addColumn<int>("lots");  // -1 absent, 0 off, 1 on
        QTest::addColumn<int>("days");
        // The expected days fit the settings test's costs (17 credits a whisky with lots, 10
        // without) spread over 30 days, rounded up, with 7 as the floor. For example, 10 × 17 × 30
        // / 500 = 10.2 gives 11, and without lots 6 is lifted to 7. A zero limit divides by 1: 1 ×
        // 17 × 30 = 510. With no balance, the 51 days for 50 whiskies fit a 500 limit with lots
        // counted as on.
        QTest::newRow("10 whiskies, 500, lots on") << 10 << 500 << 1 << 11;
        QTest::newRow("10 whiskies, 500, lots off: at least 7") << 10 << 500 << 0 << 7;
        QTest::newRow("no balance, 50 whiskies, lots absent") << 50 << -1 << -1 << 51;
        QTest::newRow("limit 0 counts as 1") << 1 << 0 << 1 << 510;
        QTest::newRow("empty collection") << 0 << 500 << 1 << 7;
    }
    void refreshDays()
    {
        QFETCH(int, whiskies);
        QFETCH(int, limit);
        QFETCH(int, lots);
        QFETCH(int, days);
        // Maps the table's negative limit and -1 lots onto empty optionals, so the absent cases
        // reach refreshDays as std::nullopt.
        const CaskCache cache = caskCacheOf(limit < 0 ? std::nullopt : std::optional<qint64>(limit), lots < 0 ? std::nullopt : std::optional<bool>(lots == 1));
        QCOMPARE(CaskFeed::refreshDays(whiskies, cache), days);
    }

    // Rows of one whisky count once for the interval, the due whisky and the unpriced list.
    void sameWhiskyCountsOnce()
    {
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        CaskFeed &feed = h.make();
        // Four rows hold two Whisky IDs; the unpriced list keeps first-seen order, the interval is
        // taken for two whiskies, and with nothing priced yet WB1 is due first.
        feed.saveBottles({caskBottle("WB1"), caskBottle("WB1"), caskBottle("WB2"), caskBottle("WB1")});
        QCOMPARE(feed.unpriced(), (QStringList{"WB1", "WB2"}));
        QCOMPARE(feed.refreshDays(), CaskFeed::refreshDays(2, feed.cache()));
        QCOMPARE(feed.nextDue(), std::optional<QString>("WB1"));
    }

    void pacedAllowance_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QDateTime>("now"); // invalid: the cycle's middle in seconds
        QTest::addColumn<qint64>("allowed");
        // The rows expect a quarter of the limit at or before the cycle's start, three quarters
        // half way and the whole limit at or after its end. A share of 0.35 of 10 is expected as
        // 3, so a part credit is dropped. A negative limit allows nothing, and without a readable
        // cycle day the whole limit is allowed.
        QTest::newRow("no cycle") << QByteArray("UTC") << 500LL << QString() << caskAt(2026, 3, 1) << 500LL;
        QTest::newRow("cycle not a day") << QByteArray("UTC") << 500LL << "soon" << caskAt(2026, 3, 1) << 500LL;
        QTest::newRow("half way") << QByteArray("UTC") << 500LL << "2026-07-01" << QDateTime() << 375LL;
        QTest::newRow("before the start") << QByteArray("UTC") << 500LL << "2026-07-01" << caskAt(2026, 5, 1) << 125LL;
        QTest::newRow("after the end") << QByteArray("UTC") << 500LL << "2026-07-01" << caskAt(2026, 7, 2) << 500LL;
        QTest::newRow("share 0.35 of 10") << QByteArray("UTC") << 10LL << "2026-07-01" << caskAt(2026, 6, 4, 0) << 3LL;
        QTest::newRow("negative limit") << QByteArray("UTC") << -10LL << "2026-07-01" << caskAt(2026, 6, 15) << 0LL;
        QTest::newRow("1000, 15 of 30 days") << QByteArray("UTC") << 1000LL << "2026-07-01" << caskAt(2026, 6, 16, 0) << 750LL;
        // A month holding the spring clock change is an hour short; its middle is in seconds.
        QTest::newRow("DST month, middle") << QByteArray("Europe/Amsterdam") << 500LL << "2026-04-01" << QDateTime() << 375LL;
        // 31 March back one month is the last day of February.
        QTest::newRow("month end") << QByteArray("UTC") << 1000LL << "2026-03-31" << caskAt(2026, 2, 28, 0) << 250LL;
    }
    void pacedAllowance()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, limit);
        QFETCH(QString, cycle);
        QFETCH(QDateTime, now);
        QFETCH(qint64, allowed);
        // The zone stays set through this row's comparison and is restored when the row returns.
        CaskZone scoped(zone.constData());
        // Usage is zero, so the compared allowance depends only on limit, cycle and time.
        const WhiskyStats::Credits credits{0, limit, cycle.isEmpty() ? std::nullopt : std::optional<QString>(cycle), {}};
        QDateTime at = now;
        // Rows without a time take the middle of the month before the parsed cycle day, counted in
        // elapsed milliseconds between the day and the same day one month back.
        if (!at.isValid()) {
            const QDateTime end = *FeedDays::day(cycle);
            const QDateTime start = end.addMonths(-1);
            at = start.addMSecs(start.msecsTo(end) / 2);
            // The middle in wall hours would be an hour off in a month with a clock change.
            QVERIFY(start.msecsTo(end) % (86400 * 1000) == (zone == "UTC" ? 0 : 86400 * 1000 - 3600 * 1000));
        }
        // A time exactly half way gives 375 of 500, three quarters, in UTC and in the zone with
        // the clock change alike.
        QCOMPARE(CaskFeed::pacedAllowance(credits, at), allowed);
    }

    // The hard limit stops a refresh by hand; its sentence names what is left and when.
    void budgetStops_data()
    {
        QTest::addColumn<QByteArray>("balance");
        QTest::addColumn<QString>("sentence");
        // Overspent usage is shown as 0 left, never a negative count; the expected date goes
        // through CaskFeed::shortDate, so the rows do not depend on its format.
        QTest::newRow("5 left") << caskCreditsAnswer(95, 100, "2026-04-01")
                                << "Stopped: 5 of 100 credits left. Prices refresh again after " + CaskFeed::shortDate("2026-04-01") + ".";
        QTest::newRow("overspent") << caskCreditsAnswer(120, 100, "2025-12-01")
                                   << "Stopped: 0 of 100 credits left. Prices refresh again after " + CaskFeed::shortDate("2025-12-01") + ".";
        QTest::newRow("no cycle") << caskCreditsAnswer(95, 100) << "Stopped: 5 of 100 credits left. Prices refresh again after the cycle ends.";
    }
    void budgetStops()
    {
        QFETCH(QByteArray, balance);
        QFETCH(QString, sentence);
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        // Every balance read gets the row's answer; 5 or 0 credits left is below one price at
        // either cost, so the refresh by hand is stopped.
        h.stub.route(kCredits, LoopbackHttpStub::json(balance));
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1")});
        feed.refreshNow(QStringLiteral("WB1"));
        QTRY_VERIFY(!feed.busy());
        QCOMPARE(feed.pricingError(), std::optional<QString>(sentence));
        // Only the balance path was asked, so the stop comes before any price request, and WB1's
        // entry stays default-constructed.
        QCOMPARE(h.paths(), QStringList{kCredits});
        QCOMPARE(feed.cache().entries.value("WB1"), CaskCache::Entry());
    }

    // A refresh asks in this order: balance, prices, balance, lots, balance; logs the group.
    void refreshOrderAndLog()
    {
        FakeClock clock(caskAt(2026, 3, 14));
        WireLogCapture log;
        CaskHarness h;
        // The answer names the group BG7 rather than the asked WB1; the log line reports both, and
        // the entry stores the group's whiskyId.
        h.stub.route(kPricing, LoopbackHttpStub::json(R"({"whisky_id":"BG7","market_value":80,"market_value_history":[]})"));
        h.stub.route(kLots, LoopbackHttpStub::json(R"({"listings":[{"auction_house":"H","auction":"A"}]})"));
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1")});
        feed.refreshNow(QStringLiteral("WB1"));
        // refreshNow marks the feed busy before it returns, so the pending text is in the snapshot
        // before any answer arrives.
        QCOMPARE(feed.busy(), std::optional<QString>("WB1"));
        QCOMPARE(feed.snapshot().value("bottles").toArray().first().toObject().value("pending").toString(), QStringLiteral("fetching prices…"));
        QTRY_VERIFY(!feed.busy());
        QCOMPARE(h.paths(), (QStringList{kCredits, kPricing, kCredits, kLots, kCredits}));
        const CaskCache::Entry entry = feed.cache().entries.value("WB1");
        QCOMPARE(entry.pricing->whiskyId, QStringLiteral("BG7"));
        // pricedAt and lastSpend both take the fake clock's time, which the loop's 900 s hold is
        // later measured from.
        QCOMPARE(entry.pricedAt, std::optional<QDateTime>(clock.now()));
        QCOMPARE(entry.lots->size(), 1);
        QCOMPARE(feed.cache().lastSpend, std::optional<QDateTime>(clock.now()));
        QCOMPARE(log.lines("--"), QStringList{"cask: prices for WB1 (group BG7)"});
        // The cache reached its file.
        QCOMPARE(CaskCache::decode(h.read("cask-cache.json")), std::optional(feed.cache()));
    }

    // A failed price or lots request is kept with its retry time; a failed last balance read
    // keeps the balance the budget test read.
    void failures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("retryIn");
        QTest::addColumn<bool>("priced");
        // A 404 is retried after seven days and a 500 after six hours; a lots failure that follows
        // a good price keeps the price in the entry.
        QTest::newRow("prices 404") << kPricing << 404 << 7 * 86400LL << false;
        QTest::newRow("prices 500") << kPricing << 500 << 6 * 3600LL << false;
        QTest::newRow("lots 500 after prices") << kLots << 500 << 6 * 3600LL << true;
    }
    void failures()
    {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(qint64, retryIn);
        QFETCH(bool, priced);
        FakeClock clock(caskAt(2026, 3, 14));
        WireLogCapture log;
        CaskHarness h;
        // Only the failing path answers with the row's status; the other paths keep the harness's
        // working answers.
        h.stub.route(failing, LoopbackHttpStub::json("{}", status));
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1")});
        feed.refreshNow(QStringLiteral("WB1"));
        QTRY_VERIFY(!feed.busy());
        // The entry holds the bare sentence, while the feed's pricing error and the last log line
        // prefix it with the Whisky ID.
        const QString sentence = status == 404 ? QStringLiteral("Whiskystats does not know this Whisky ID.") : QStringLiteral("Whiskystats answered HTTP 500.");
        const CaskCache::Entry entry = feed.cache().entries.value("WB1");
        QCOMPARE(entry.error, std::optional<QString>(sentence));
        QCOMPARE(entry.retryAt, std::optional<QDateTime>(clock.now().addSecs(retryIn)));
        QCOMPARE(entry.pricing.has_value(), priced);
        QCOMPARE(feed.pricingError(), std::optional<QString>("WB1: " + sentence));
        QCOMPARE(log.lines("--").last(), "cask: WB1 failed: " + sentence);
        // Not due again before its retry time.
        QCOMPARE(feed.nextDue(), std::nullopt);
    }

    void lastBalanceReadFails()
    {
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1")});
        // The budget tests read the balance; the read at the end fails.
        h.stub.queue(kCredits, LoopbackHttpStub::json(caskCreditsAnswer(10, 1000)));
        // The two queued answers feed the two budget reads in order; the route set after them
        // answers the final read with HTTP 500.
        h.stub.queue(kCredits, LoopbackHttpStub::json(caskCreditsAnswer(20, 1000)));
        h.stub.route(kCredits, LoopbackHttpStub::json("{}", 500));
        feed.refreshNow(QStringLiteral("WB1"));
        QTRY_VERIFY(!feed.busy());
        // The failed end read sets no pricing error, and usage keeps the 20 of the second read
        // rather than dropping back.
        QCOMPARE(feed.pricingError(), std::nullopt);
        QCOMPARE(feed.cache().credits->usage, 20);
        // One whisky against 1000 credits needs less than a day at either cost, so the snapshot
        // shows the 7-day floor.
        QCOMPARE(feed.snapshot().value("every").toInt(), 7);
    }

    // Scheduled refreshes keep the monthly pace; one by hand is only held by the hard limit.
    void pacing()
    {
        ScopedTimeScale fast(0.03); // a pass every 1.8 s, requests given 0.75 s
        // The clock is half way through a month-long cycle, so the allowance is three quarters of
        // 1000, 750; 745 used plus 10 or 17 for one price passes it, so the scheduled pass only
        // sets the note.
        FakeClock clock(caskAt(2026, 6, 16, 0));
        CaskHarness h;
        h.stub.route(kCredits, LoopbackHttpStub::json(caskCreditsAnswer(745, 1000, "2026-07-01")));
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1")});
        feed.start();
        QTRY_VERIFY(feed.note());
        QCOMPARE(*feed.note(), QStringLiteral("745 credits used so far this cycle: the next refresh waits a little, to spread them over the month."));
        QCOMPARE(h.stub.requests(kPricing), 0);
        // Stopping the loop first means the price request that follows comes from refreshNow,
        // which the pace does not hold; the note is cleared once it ends.
        feed.stop();
        QTRY_VERIFY(!feed.busy());
        feed.refreshNow(QStringLiteral("WB1"));
        QTRY_COMPARE(h.stub.requests(kPricing), 1);
        QTRY_VERIFY(!feed.busy());
        QCOMPARE(feed.note(), std::nullopt);
    }

    // The loop asks nothing without a key, while the page is not wanted, or within 900 s of
    // the last spend; it rereads a collection changed by another program whatever else.
    void loopHolds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("recentSpend");
        // A key of only whitespace counts as no key.
        QTest::newRow("blank key") << " \t" << true << false;
        QTest::newRow("not wanted") << "ws-key" << false << false;
        QTest::newRow("spent 899 s ago") << "ws-key" << true << true;
    }
    void loopHolds()
    {
        ScopedTimeScale fast(0.03); // a pass every 1.8 s, requests given 0.75 s
        QFETCH(QString, key);
        QFETCH(bool, wanted);
        QFETCH(bool, recentSpend);
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        if (recentSpend) {
            CaskCache cache;
            // 899 s is one second inside the 900 s hold.
            cache.lastSpend = clock.now().addSecs(-899);
            h.write("cask-cache.json", cache.encode());
        }
        h.key = key;
        h.wanted = wanted;
        CaskFeed &feed = h.make();
        feed.start();
        // The short wait lets the loop make a pass under the held condition; the file written
        // after it must still be read, and the longer wait leaves room for any request before none
        // is asserted.
        QTest::qWait(20);
        h.write("cask.json", caskBottlesFile(R"([{"whiskyId":"WB3"}])"));
        QTRY_COMPARE(feed.bottles().size(), 1);
        QTest::qWait(300);
        QCOMPARE(h.stub.totalRequests(), 0);
    }

    // The loop prices the whisky due longest, one per pass.
    void loopPricesTheOldest()
    {
        ScopedTimeScale fast(0.03); // a pass every 1.8 s, requests given 0.75 s
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        CaskCache cache;
        CaskCache::Entry old;
        old.pricedAt = clock.now().addDays(-30);
        CaskCache::Entry older;
        older.pricedAt = clock.now().addDays(-40);
        cache.entries = {{"WB1", old}, {"WB2", older}};
        h.write("cask-cache.json", cache.encode());
        h.write("cask.json", caskBottlesFile(R"([{"whiskyId":"WB1"},{"whiskyId":"WB2"}])"));
        CaskFeed &feed = h.make();
        // WB2, priced 40 days ago, is due before WB1, priced 30 days ago.
        QCOMPARE(feed.nextDue(), std::optional<QString>("WB2"));
        feed.start();
        QTRY_COMPARE(h.stub.requests(kPricing), 1);
        // Request 0 is the balance read and request 1 the price; the decoded target shows WB2 with
        // the fallback and currency parameters.
        QCOMPARE(QUrl::fromPercentEncoding(h.stub.received().at(1).target), QStringLiteral("/v01/whisky/auction_pricing?bottle_group_fallback=true&currency=EUR&whisky_id=WB2"));
    }

    // A run over three unpriced whiskies that meets the hard limit at the second stops there.
    void batchStopsAtTheLimit()
    {
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        // Refresh one: balance, balance (lots), balance (end); refresh two: over the limit.
        for (int i = 0; i < 3; ++i)
            h.stub.queue(kCredits, LoopbackHttpStub::json(caskCreditsAnswer(10, 1000)));
        // After the three queued answers, every read reports 995 of 1000, 5 credits left, which
        // stops the second refresh.
        h.stub.route(kCredits, LoopbackHttpStub::json(caskCreditsAnswer(995, 1000)));
        CaskFeed &feed = h.make();
        feed.saveBottles({caskBottle("WB1"), caskBottle("WB2"), caskBottle("WB3")});
        QList<std::optional<CaskFeed::Batch>> seen;
        // Records the batch only when changed brings a value different from the last one, so
        // repeats of one step collapse.
        connect(&feed, &Feed::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != feed.batch())
                seen.append(feed.batch());
        });
        feed.fetchUnpriced();
        QTRY_VERIFY(!feed.batch());
        using B = CaskFeed::Batch;
        // The progress still passes 2 of 3 before the batch clears, yet only one price request
        // went out, and the stop sentence names the 5 credits left.
        QCOMPARE(seen, (QList<std::optional<B>>{B{0, 3}, B{1, 3}, B{2, 3}, std::nullopt}));
        QCOMPARE(h.stub.requests(kPricing), 1);
        QVERIFY(feed.pricingError()->startsWith(QStringLiteral("Stopped: 5 of 1000")));
    }

    // Reading the balance clears only the refused-key sentence.
    void checkCredits()
    {
        FakeClock clock(caskAt(2026, 3, 14));
        CaskHarness h;
        // Only the first read is refused; later reads without a queued answer get the harness's
        // working balance with a 1000 limit.
        h.stub.queue(kCredits, LoopbackHttpStub::json("{}", 401));
        CaskFeed &feed = h.make();
        TestTaskRun(feed.checkCredits());
        QCOMPARE(feed.pricingError(), std::optional<QString>("Whiskystats refused the key."));
        // A working read clears the refused-key sentence.
        TestTaskRun(feed.checkCredits());
        QCOMPARE(feed.pricingError(), std::nullopt);
        QCOMPARE(feed.cache().credits->limit, 1000);
        h.stub.queue(kCredits, LoopbackHttpStub::json("{}", 500));
        TestTaskRun(feed.checkCredits());
        QCOMPARE(feed.pricingError(), std::optional<QString>("Whiskystats answered HTTP 500."));
        // A working read after HTTP 500 leaves that sentence in place, and the balance from the
        // earlier read stays.
        TestTaskRun(feed.checkCredits());
        QCOMPARE(feed.pricingError(), std::optional<QString>("Whiskystats answered HTTP 500."));
        QCOMPARE(feed.cache().credits->limit, 1000);
    }

private:
    // Runs a task to its end from a synchronous test: the wrapper coroutine sets the flag after
    // awaiting the task, and QTRY_VERIFY spins the event loop until the flag is set or the wait
    // times out.
    static void TestTaskRun(QCoro::Task<> task)
    {
        bool done = false;
        auto wrap = [](QCoro::Task<> inner, bool *flag) -> QCoro::Task<> {
            co_await std::move(inner);
            *flag = true;
        };
        wrap(std::move(task), &done);
        QTRY_VERIFY(done);
    }
};

QUILLMOR_TEST(CaskPricingTest)
#include "CaskPricingTest.moc"
