/*
 * Exercises the coin-day lookup end to end against a loopback HTTP stub. Each test installs a
 * StubbedGate so that CryptoStats::today sends its requests to the stub, then checks the day that
 * comes back and how many requests the stub received. The helpers build market-chart bodies timed
 * around midnight of the fake clock's day, and todayOf runs one lookup to completion and flattens
 * its outcome. The tests cover key normalisation, encoding of the id into the path, the 120 s
 * store, shared in-flight fetches with fallback to the stored day, rate-limit retries, body
 * parsing, time-outs, request spacing and destroying a gate while a request is under way.
 */
#include "core/shared/CryptoStats.h"
#include "foundation/CancelToken.h"

#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// The route every bitcoin lookup hits: the id sits in the path and the currency goes in the query.
const QString bitcoinPath = QStringLiteral("/api/v3/coins/bitcoin/market_chart");

// Milliseconds of a moment of the fake clock's day (2026-03-14, UTC in tests).
qint64 stampAt(int hour, int minute)
{
    // The same helper gives the midnight that parseMarketChart is handed, so chart stamps and the
    // day boundary always agree.
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A market chart: yesterday's 23:00 price, then the day's.
QByteArray chart(const QList<double> &today, double yesterday = 100)
{
    // The first entry is one hour before midnight, so it lies outside the day and only supplies
    // the open. For example, chart({101, 103, 102}) gives open 100 and points 101, 103, 102, as
    // idAndCurrencyFormOneKey checks.
    QByteArray body = "{\"prices\":[[" + QByteArray::number(stampAt(0, 0) - 3600000) + "," + QByteArray::number(yesterday) + "]";
    // Today's prices are one minute apart, starting at 01:00, in the order given.
    for (qsizetype i = 0; i < today.size(); ++i)
        body += ",[" + QByteArray::number(stampAt(1, int(i))) + "," + QByteArray::number(today.at(i)) + "]";
    return body + "]}";
}

// A gate on the stub, standing in for the process's gate while it lives.
struct StubbedGate {
    // Declared before gate, so the stub is built first and destroyed last, outliving the gate that
    // points at it.
    LoopbackHttpStub stub;
    // The stub's base URL, so the coin paths the tests route resolve on the stub.
    CryptoStats::Gate gate{stub.url(QString())};
    // Makes this gate the shared one that CryptoStats::today goes through.
    StubbedGate() { CryptoStats::Gate::replaceShared(&gate); }
    // Clears the shared gate before the members are destroyed, so no later lookup reaches a gate
    // that is gone.
    ~StubbedGate() { CryptoStats::Gate::replaceShared(nullptr); }
};

// Runs one lookup to its end and collapses the outcome: a task that produced no value and a lookup
// that found no day both become nullopt.
std::optional<CryptoStats::CoinDay> todayOf(const QString &id, const QString &currency)
{
    const auto outcome = TestTask::finish(CryptoStats::today(id, currency));
    return outcome.value.value_or(std::nullopt);
}

} // namespace

// Each slot builds its own stub and StubbedGate, and the gate is unregistered again as the slot
// returns.
class CryptoStatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The id is trimmed of blanks and lower-cased, the currency lower-cased: both spellings
    // are one key, and a blank id asks nothing.
    void idAndCurrencyFormOneKey()
    {
        const FakeClock clock;
        // Runs the gate's waits at a twentieth of their length; the 1.5 s spacing, for example,
        // becomes 75 ms.
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({101, 103, 102})));

        // Blanks, a tab and capitals around the id, and an upper-case currency.
        const auto first = todayOf(QStringLiteral(" \tBitcoin "), QStringLiteral("EUR"));
        QVERIFY(first);
        QCOMPARE(first->points, (QList<double>{101, 103, 102}));
        QCOMPARE(first->open, 100.0);
        QCOMPARE(first->low, 101.0);
        QCOMPARE(first->high, 103.0);
        QCOMPARE(first->current, 102.0);
        // One request for the first lookup, carrying the lower-cased currency and one day of
        // history.
        QCOMPARE(s.stub.received().size(), 1);
        const auto query = s.stub.received().first().queryItems();
        QCOMPARE(query, (QList<std::pair<QByteArray, QByteArray>>{{"vs_currency", "eur"}, {"days", "1"}}));

        // The plain spelling is the same key, so it is answered from the store with no second
        // request.
        QCOMPARE(todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")), first);
        QCOMPARE(s.stub.totalRequests(), 1);

        // An id that is blank once trimmed gives no day and sends nothing.
        QCOMPARE(todayOf(QStringLiteral(" \t "), QStringLiteral("eur")), std::nullopt);
        QCOMPARE(s.stub.totalRequests(), 1);
    }

    // The id is percent-encoded as a single segment, so '/' and '?' cannot add segments or start
    // the query. '..' stays in the path as written rather than being resolved away.
    void idIsOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("slash") << "a/b" << "/api/v3/coins/a%2Fb/market_chart";
        QTest::newRow("question mark") << "a?b" << "/api/v3/coins/a%3Fb/market_chart";
        QTest::newRow("space") << "a b" << "/api/v3/coins/a%20b/market_chart";
        QTest::newRow("dots") << ".." << "/api/v3/coins/../market_chart";
    }
    void idIsOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // Only the built URL is checked; nothing is sent to the base address. The '&' in the
        // currency is encoded so it cannot split the query.
        const QUrl url = CryptoStats::marketChartUrl(QUrl(QStringLiteral("http://127.0.0.1:1")), id, QStringLiteral("e&r"));
        QCOMPARE(url.path(QUrl::FullyEncoded), path);
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("vs_currency=e%26r&days=1"));
    }

    void idArrivesAsOneSegment()
    {
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        // The route is the fully encoded path, so a hit on it shows the id travelled as one
        // encoded segment on the wire.
        const QString path = QStringLiteral("/api/v3/coins/a%2Fb%3Fc%20d/market_chart");
        s.stub.route(path, LoopbackHttpStub::json(chart({5})));
        QVERIFY(todayOf(QStringLiteral("a/b?c d"), QStringLiteral("usd")));
        QCOMPARE(s.stub.requests(path), 1);
    }

    // A stored day is used while it is younger than 120 s.
    void cacheAge_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("requests");
        // 119 s is still young enough to serve from the store; at exactly 120 s the day is fetched
        // again.
        QTest::newRow("119 s: stored") << 119 << 1;
        QTest::newRow("120 s: fetched again") << 120 << 2;
    }
    void cacheAge()
    {
        QFETCH(int, seconds);
        QFETCH(int, requests);
        FakeClock clock;
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({1, 2})));
        QVERIFY(todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        // Moves the fake clock instead of waiting, so the store's age is exact.
        clock.advance(seconds);
        QVERIFY(todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        QCOMPARE(s.stub.totalRequests(), requests);
    }

    // Two callers during one fetch make one request; when it fails both keep the stored day.
    void waitersShareOneFetchAndFallBack()
    {
        FakeClock clock;
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({7, 8})));
        const auto stored = todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur"));
        QVERIFY(stored);
        // Ages the stored day past 120 s so that the next calls must fetch.
        clock.advance(300);

        // A 503 that the stub keeps back until the release below, so both callers start while the
        // fetch is still open.
        LoopbackHttpStub::Answer refused{503, "text/plain", "busy", true, {}};
        s.stub.route(bitcoinPath, refused);
        const auto first = TestTask::start(CryptoStats::today(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        // A differently spelled form of the same key joins the fetch already open.
        const auto second = TestTask::start(CryptoStats::today(QStringLiteral("Bitcoin"), QStringLiteral("EUR")));
        // The count includes the first fetch above, so two means the two waiting callers caused
        // only one request.
        QTRY_COMPARE(s.stub.totalRequests(), 2);
        s.stub.release(bitcoinPath);
        QTRY_VERIFY(first->done && second->done);
        // Both callers fall back to the day stored before the failure instead of getting nothing.
        QCOMPARE(first->value, std::optional(stored));
        QCOMPARE(second->value, std::optional(stored));
        // The 503 is not retried.
        QCOMPARE(s.stub.totalRequests(), 2);

        // And a success is shared just as well.
        clock.advance(300);
        // A 200 reply that is not held this time.
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({9}), 200));
        const auto third = TestTask::start(CryptoStats::today(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        const auto fourth = TestTask::start(CryptoStats::today(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        QTRY_VERIFY(third->done && fourth->done);
        QCOMPARE(third->value->value().points, QList<double>{9});
        QCOMPARE(fourth->value->value().points, QList<double>{9});
        // The two callers again share a single request.
        QCOMPARE(s.stub.totalRequests(), 3);
    }

    // "Too many requests" as a status or early in the body: one retry after the pause.
    void rateLimits_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QByteArray>("firstBody");
        QTest::addColumn<int>("thenStatus");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("gotDay");
        // The 24 covers the 22-byte prefix plus the closing quote and comma, so 60 - 24 padding
        // bytes put the key at byte 60, as the next checks confirm.
        const QByteArray limitedAt60 = "{\"status\":{\"padding\":\"" + QByteArray(60 - 24, 'x') + "\",\"error_code\":429}}";
        const QByteArray limitedAt81 = "{\"status\":{\"padding\":\"" + QByteArray(81 - 24, 'x') + "\",\"error_code\":429}}";
        QVERIFY(limitedAt60.indexOf("\"error_code\"") == 60);
        QVERIFY(limitedAt81.indexOf("\"error_code\"") == 81);
        // A 429 is retried once and then gives a day; a second 429 ends with none.
        QTest::newRow("429 then 200") << 429 << QByteArray("{}") << 200 << 2 << true;
        QTest::newRow("429 twice") << 429 << QByteArray("{}") << 429 << 2 << false;
        // An error_code at byte 60 counts as a rate limit. At byte 81 it lies too far in, so the
        // body is taken as an answer with no prices and is not retried.
        QTest::newRow("error code at byte 60") << 200 << limitedAt60 << 200 << 2 << true;
        QTest::newRow("error code at byte 81: an answer") << 200 << limitedAt81 << 200 << 1 << false;
    }
    void rateLimits()
    {
        QFETCH(int, firstStatus);
        QFETCH(QByteArray, firstBody);
        QFETCH(int, thenStatus);
        QFETCH(int, requests);
        QFETCH(bool, gotDay);
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(firstBody, firstStatus));
        const auto outcome = TestTask::start(CryptoStats::today(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        // The second answer is routed only once the first request has arrived, so it serves the
        // retry.
        QTRY_COMPARE(s.stub.totalRequests(), 1);
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({4}), thenStatus));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(s.stub.totalRequests(), requests);
        QCOMPARE(outcome->value->has_value(), gotDay);
    }

    // What a reply's body gives, whatever its status.
    void bodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QList<double>>>("points");
        QTest::addColumn<double>("open");
        // Wraps a list as an expected result; a row with an empty optional expects no day.
        const auto some = [](QList<double> p) { return std::optional<QList<double>>(std::move(p)); };
        // t is 02:00 and early is 23:59 of the day before, on either side of the day boundary.
        const QByteArray t = QByteArray::number(stampAt(2, 0));
        const QByteArray early = QByteArray::number(stampAt(0, 0) - 60000);
        // A 500 status does not stop a body with prices from being used.
        QTest::newRow("500 with prices") << 500 << chart({3, 4}) << some({3, 4}) << 100.0;
        // With nothing after midnight, the last earlier price is both the open and the only point.
        QTest::newRow("all before midnight") << 200 << "{\"prices\":[[" + early + ",1],[" + early + ",2]]}" << some({2}) << 2.0;
        // An entry with one value, a null price or a non-numeric stamp is skipped. With no earlier
        // price, the first point kept, 6, is also the open.
        QTest::newRow("short and null entries")
            << 200 << "{\"prices\":[[" + t + "],[" + t + ",null],[\"x\",5],[" + t + ",6]]}" << some({6}) << 6.0;
        // Qt's reader refuses numbers out of range, so nothing non-finite reaches the walk.
        QTest::newRow("non-finite") << 200 << "{\"prices\":[[" + t + ",1e999],[1e999,3],[" + t + ",6]]}"
                                    << std::optional<QList<double>>() << 0.0;
        // One entry that is not a list discards the whole chart, not just that entry.
        QTest::newRow("an entry not a list") << 200 << "{\"prices\":[[" + t + ",6],7]}" << std::optional<QList<double>>() << 0.0;
        QTest::newRow("no prices") << 200 << QByteArray("{\"total_volumes\":[]}") << std::optional<QList<double>>() << 0.0;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << std::optional<QList<double>>() << 0.0;
        // The prices are sound, but a body of over 2 MiB gives no day, so its size alone rejects
        // it.
        QTest::newRow("a 2 MiB body") << 200 << "{\"prices\":[[" + t + ",6]],\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'p') + "\"}"
                                      << std::optional<QList<double>>() << 0.0;
    }
    void bodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QList<double>>, points);
        QFETCH(double, open);
        const FakeClock clock;
        const ScopedTimeScale fast(0.05);
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(body, status));
        const auto day = todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur"));
        // Presence is compared first, so points is dereferenced only when a day is expected.
        QCOMPARE(day.has_value(), points.has_value());
        if (day) {
            QCOMPARE(day->points, *points);
            QCOMPARE(day->open, open);
        }
    }

    // A service that sends a byte every 10 ms never stalls the transfer, yet the gate gives
    // up on it at its time-out and asks again on the next call.
    void trickledAnswerEndsAtTheTimeOut()
    {
        const FakeClock clock;
        const ScopedTimeScale fast(0.05); // 20 s become 1 s
        StubbedGate s;
        // 5000 trailing spaces at one byte per 10 ms take about 50 s to arrive unless the transfer
        // is cut off.
        LoopbackHttpStub::Answer drip = LoopbackHttpStub::json(chart({3}) + QByteArray(5000, ' '));
        drip.trickle = 1;
        drip.trickleMs = 10;
        s.stub.route(bitcoinPath, drip);
        QElapsedTimer took;
        took.start();
        QVERIFY(!todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        // Under 5 s shows the lookup ended at the scaled time-out rather than waiting for the last
        // byte.
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({3})));
        // The timed-out fetch stored nothing, so this call asks again and gets the day.
        QVERIFY(todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        QCOMPARE(s.stub.requests(bitcoinPath), 2);
    }

    // Requests start at least 1.5 s apart (scaled), also for different coins.
    void requestsAreSpaced()
    {
        // 0.04 of the 1.5 s spacing is 60 ms, the bound checked below.
        const ScopedTimeScale scaled(0.04);  // 60 ms
        StubbedGate s;
        s.stub.route(bitcoinPath, LoopbackHttpStub::json(chart({1})));
        s.stub.route(QStringLiteral("/api/v3/coins/ethereum/market_chart"), LoopbackHttpStub::json(chart({2})));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(todayOf(QStringLiteral("bitcoin"), QStringLiteral("eur")));
        QVERIFY(todayOf(QStringLiteral("ethereum"), QStringLiteral("eur")));
        // Two back-to-back lookups of different coins still took at least the scaled spacing.
        QVERIFY2(timer.elapsed() >= 60, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(s.stub.totalRequests(), 2);
    }

    // Damaged replies never crash the parse, and what it gives is a sound day.
    void parseSurvivesDamagedBodies()
    {
        const QByteArray good = chart({1.5, 2.25, 3, 0.5, 1e6});
        for (quint32 seed = 1; seed <= 400; ++seed) {
            // A fixed seed per pass makes every damaged body reproducible.
            QRandomGenerator random(seed);
            QByteArray body = good;
            // Between 1 and 6 edits per body.
            const int edits = 1 + int(random.bounded(6));
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, so an insertion can land at the very end.
                const qsizetype at = random.bounded(qint64(body.size() + 1));
                switch (random.bounded(3)) {
                case 0:
                    body.insert(at, char(random.bounded(256)));
                    break;
                case 1:
                    body.remove(at, 1 + random.bounded(4));
                    break;
                default:
                    // A position equal to the size has no byte to replace, so this edit is skipped
                    // there.
                    if (at < body.size())
                        body[at] = "[],:0123456789.e-\"{}n"[random.bounded(21)];
                }
            }
            // The same midnight that chart() builds around, so undamaged entries split into the
            // open and today's points.
            const auto day = CryptoStats::parseMarketChart(body, stampAt(0, 0));
            if (day) {
                QVERIFY(!day->points.isEmpty());
                for (double p : day->points)
                    QVERIFY(std::isfinite(p));
                // Any day that is returned must be consistent, whatever the damage: finite prices
                // and a current price between the low and the high.
                QVERIFY(day->low <= day->current && day->current <= day->high);
                QVERIFY(std::isfinite(day->open));
            }
        }
    }

    // The gate's own manager deletes its replies with it: a request on its way ends, and
    // nothing touches the deleted reply afterwards.
    void gateGoesWhileAnswerIsOnItsWay()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(chart({101}));
        // The stub keeps the answer back, so the request is still open when the gate goes.
        held.hold = true;
        stub.route(bitcoinPath, held);
        // A private gate rather than the shared one, so the test decides when it is destroyed.
        auto gate = std::make_unique<CryptoStats::Gate>(stub.url(QString()));
        auto running = TestTask::start(gate->get(stub.url(bitcoinPath)));
        QTRY_COMPARE(stub.requests(bitcoinPath), 1);
        // Destroying the gate while the request is held must end the task with CancelledError.
        gate.reset();
        QTRY_VERIFY(running->done);
        QVERIFY(running->threw<CancelledError>());
    }
};

QUILLMOR_TEST(CryptoStatsTest)
#include "CryptoStatsTest.moc"
