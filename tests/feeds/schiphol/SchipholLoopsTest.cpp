#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
const QString kLoopToken = QStringLiteral("/oauth/token");

// Waits `ms` while the bar fetches a page every few milliseconds (each fetch wakes the feed).
void fetchingFor(SchipholFeed &feed, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        feed.wake()->signal();
        QTest::qWait(5);
    }
}
} // namespace

// The two loops on scaled time: how long each waits by what the bar shows, and which
// signals end a wait early.
class SchipholLoopsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The page neither open nor installed: nothing is asked, and the loops look again
    // every 600 s.
    void idleAsksNothing()
    {
        ScopedTimeScale scale(0.0005); // 600 s in 300 ms
        SchipholHarness h(true);
        h.feed->start();
        QTRY_VERIFY(h.openAsked >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(h.openAsked >= 5, 2000);
        QCOMPARE(h.stub.totalRequests(), 0);
        h.feed->stop();
    }

    // Opening the page during the 600-s wait fetches at once.
    void openingEndsTheIdleWait()
    {
        ScopedTimeScale scale(0.005); // 600 s in 3 s, the open page's 10 s in 50 ms
        SchipholHarness h;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        h.feed->start();
        QTRY_VERIFY(h.openAsked >= 1);
        QTest::qWait(20);
        QCOMPARE(h.stub.requests(SchipholHarness::aircraftPath()), 0);
        h.open = true;
        h.feed->wake()->signal();
        // Well inside the idle wait; once open, the page is fetched every 10 s after that.
        QTRY_VERIFY_WITH_TIMEOUT(h.stub.requests(SchipholHarness::aircraftPath()) >= 1, 1500);
    }

    // A signal ends a wait only when the page became more wanted than at the pass's start.
    void waitTable_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<double>("wait");     // seconds after the first fetch
        QTest::addColumn<QString>("becomes"); // what turns on during the wait: "open", "home", "" for nothing
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<double>("msPerSecond"); // the time scale of the row
        QTest::newRow("open: 10 s, never cut") << true << false << false << 10.0 << "" << false << 30.0;
        QTest::newRow("home: 30 s") << false << true << true << 30.0 << "" << false << 10.0;
        QTest::newRow("home, then opened") << false << true << true << 30.0 << "open" << true << 30.0;
        QTest::newRow("installed: 300 s") << false << false << true << 300.0 << "" << false << 2.0;
        QTest::newRow("installed, then opened") << false << false << true << 300.0 << "open" << true << 5.0;
        QTest::newRow("installed, then home") << false << false << true << 300.0 << "home" << true << 5.0;
        QTest::newRow("home without installed is no fetch") << false << true << false << 600.0 << "" << false << 1.0;
    }
    void waitTable()
    {
        QFETCH(bool, open);
        QFETCH(bool, home);
        QFETCH(bool, installed);
        QFETCH(double, wait);
        QFETCH(QString, becomes);
        QFETCH(bool, cutShort);
        QFETCH(double, msPerSecond);
        ScopedTimeScale scale(msPerSecond / 1000);
        SchipholHarness h;
        h.open = open;
        h.home = home;
        h.installed = installed;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        h.feed->start();
        const int first = (open || installed) ? 1 : 0;
        QElapsedTimer waited;
        waited.start();
        while (h.stub.requests(SchipholHarness::aircraftPath()) < first && waited.elapsed() < 5000)
            QTest::qWait(1);
        QTest::qWait(2); // the answer is taken in and the wait begins
        QElapsedTimer since;
        since.start();
        if (becomes == u"open")
            h.open = true;
        else if (becomes == u"home")
            h.home = true;
        if (cutShort) {
            // The next fetch comes well before the wait would have ended.
            const int before = int(wait * msPerSecond * 0.8);
            while (h.stub.requests(SchipholHarness::aircraftPath()) <= first && since.elapsed() < before) {
                h.feed->wake()->signal();
                QTest::qWait(5);
            }
            QVERIFY2(h.stub.requests(SchipholHarness::aircraftPath()) > first, qPrintable(QString::number(since.elapsed())));
        } else {
            // The bar keeps fetching through a good part of the wait.
            fetchingFor(*h.feed, int(wait * msPerSecond * 0.6));
            QCOMPARE(h.stub.requests(SchipholHarness::aircraftPath()), first);
        }
        if (!cutShort && first > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(h.stub.requests(SchipholHarness::aircraftPath()) > first, int(wait * msPerSecond * 3));
            QVERIFY2(since.elapsed() >= int(wait * msPerSecond * 0.9), qPrintable(QString::number(since.elapsed())));
        }
    }

    // start twice: the old loops end, two run.
    void startTwice()
    {
        ScopedTimeScale scale(0.01);
        SchipholHarness h;
        h.feed->start();
        h.feed->start();
        QCOMPARE(h.feed->runningLoops(), 2);
        h.feed->stop();
        QCOMPARE(h.feed->runningLoops(), 0);
    }

    // The board every 180 s while open, 900 s while installed. The sign-in service fails
    // at once, so each pass is one token request.
    void boardPeriods_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<double>("period");
        QTest::newRow("open") << true << 180.0;
        QTest::newRow("installed") << false << 900.0;
    }
    void boardPeriods()
    {
        QFETCH(bool, open);
        QFETCH(double, period);
        // Five milliseconds a second: the token request's own 20-s time-out stays 100 ms,
        // room enough on a busy machine.
        const double msPerSecond = 5;
        ScopedTimeScale scale(msPerSecond / 1000);
        SchipholHarness h(true);
        h.open = open;
        h.installed = !open;
        h.stub.route(kLoopToken, LoopbackHttpStub::json("{}", 500));
        h.feed->start();
        QTRY_COMPARE(h.stub.requests(kLoopToken), 1);
        QElapsedTimer since;
        since.start();
        fetchingFor(*h.feed, int(period * msPerSecond * 0.6));
        QCOMPARE(h.stub.requests(kLoopToken), 1);
        QTRY_VERIFY_WITH_TIMEOUT(h.stub.requests(kLoopToken) >= 2, int(period * msPerSecond * 3));
        QVERIFY2(since.elapsed() >= int(period * msPerSecond * 0.8), qPrintable(QString::number(since.elapsed())));
        // The second pass's answer, once it is in.
        QTRY_COMPARE(h.feed->boardError(), std::optional<QString>("Schiphol answered 500."));
    }

    // Without the id and key nothing of the board is asked; once both are entered the board
    // comes at once, though the page is only installed.
    void boardNeedsCredentials()
    {
        ScopedTimeScale scale(0.01); // the installed board's 900 s in 9 s
        SchipholHarness h;
        h.open = true;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        h.stub.route(kLoopToken, LoopbackHttpStub::json("{}", 500));
        h.feed->start();
        QTRY_VERIFY(h.stub.requests(SchipholHarness::aircraftPath()) >= 3);
        QCOMPARE(h.stub.totalRequests(), h.stub.requests(SchipholHarness::aircraftPath()));
        h.open = false;
        h.installed = true;
        h.secrets = {{SchipholFeed::idName, "id"}, {SchipholFeed::keyName, "key"}};
        h.feed->credentialsDidChange();
        QTRY_COMPARE_WITH_TIMEOUT(h.stub.requests(kLoopToken), 1, 6000);
    }

    // A change of the credentials forces a pass moments after the last one.
    void forcedPassAfterChange()
    {
        ScopedTimeScale scale(0.01); // 180 s in 1.8 s
        SchipholHarness h(true);
        h.open = true;
        h.stub.route(kLoopToken, LoopbackHttpStub::json("{}", 500));
        h.feed->start();
        QTRY_COMPARE(h.stub.requests(kLoopToken), 1);
        h.feed->credentialsDidChange();
        QTRY_COMPARE_WITH_TIMEOUT(h.stub.requests(kLoopToken), 2, 1000);
        // Changed while a pass runs: the next pass follows that pass at once.
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}", 500);
        held.hold = true;
        h.stub.route(kLoopToken, held);
        h.feed->credentialsDidChange();
        QTRY_COMPARE(h.stub.requests(kLoopToken), 3);
        h.feed->credentialsDidChange();
        h.stub.route(kLoopToken, LoopbackHttpStub::json("{}", 500));
        h.stub.release(kLoopToken);
        QTRY_COMPARE_WITH_TIMEOUT(h.stub.requests(kLoopToken), 4, 1000);
    }
};

QUILLMOR_TEST(SchipholLoopsTest)
#include "SchipholLoopsTest.moc"
