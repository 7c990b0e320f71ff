#include "foundation/CancelToken.h"
#include "foundation/Json.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/Timing.h"
#include "foundation/WakeSignal.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <limits>

namespace {
// Starts a wait and records how it ended, without blocking the test's event loop.
struct Wait {
    std::optional<bool> result;
    qint64 elapsedMs = -1;
};
QCoro::Task<> startWait(WakeSignal &signal, double seconds, CancelToken token, Wait &out)
{
    QElapsedTimer timer;
    timer.start();
    out.result = co_await signal.sleep(seconds, token);
    out.elapsedMs = timer.elapsed();
}
} // namespace

class AsyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalWakesEveryWaiterOnce()
    {
        ScopedTimeScale fast(0.01); // 600 s -> 6 s: far longer than the test takes
        WakeSignal signal;
        Wait a, b;
        startWait(signal, 600, {}, a);
        startWait(signal, 600, {}, b);
        QCOMPARE(signal.waiterCount(), 2);
        signal.signal();
        QCOMPARE(a.result, std::optional<bool>(true));
        QCOMPARE(b.result, std::optional<bool>(true));
        QCOMPARE(signal.waiterCount(), 0);
        QTest::qWait(20); // the cancelled timers must not fire into anything
        QCOMPARE(a.result, std::optional<bool>(true));
    }

    void signalIsNotRemembered()
    {
        ScopedTimeScale fast(0.01); // 5 s -> 50 ms
        WakeSignal signal;
        signal.signal();
        Wait w;
        startWait(signal, 5, {}, w);
        QVERIFY(!w.result);
        QTRY_VERIFY_WITH_TIMEOUT(w.result.has_value(), 2000);
        QCOMPARE(*w.result, false);
        QVERIFY2(w.elapsedMs >= 45, qPrintable(QString::number(w.elapsedMs)));
    }

    void cancelEndsLongWaitAtOnce()
    {
        WakeSignal signal;
        CancelToken token;
        Wait w;
        startWait(signal, 600, token, w);
        token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(w.result.has_value(), 1000);
        QCOMPARE(*w.result, false);
        QCOMPARE(signal.waiterCount(), 0);
    }

    void alreadyCancelledReturnsAtOnce()
    {
        WakeSignal signal;
        CancelToken token;
        token.cancel();
        Wait w;
        startWait(signal, 600, token, w);
        QCOMPARE(w.result, std::optional<bool>(false));
        QCOMPARE(signal.waiterCount(), 0);
    }

    void zeroOrNegativeWaitEndsSoon_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -3.0;
        QTest::newRow("nan") << std::nan("");
    }
    void zeroOrNegativeWaitEndsSoon()
    {
        QFETCH(double, seconds);
        WakeSignal signal;
        Wait w;
        startWait(signal, seconds, {}, w);
        QTRY_VERIFY_WITH_TIMEOUT(w.result.has_value(), 1000);
        QCOMPARE(*w.result, false);
    }

    void destroyedSignalReleasesItsWaiters()
    {
        Wait w;
        {
            WakeSignal signal;
            startWait(signal, 600, {}, w);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.result.has_value(), 1000);
        QCOMPARE(*w.result, false);
    }

    void loopHandleCancelsPreviousLoop()
    {
        LoopHandle handle;
        const CancelToken first = handle.restart();
        const CancelToken second = handle.restart();
        QVERIFY(first.isCancelled());
        QVERIFY(!second.isCancelled());
        QVERIFY(handle.isRunning());
        handle.cancel();
        QVERIFY(second.isCancelled());
        QVERIFY(!handle.isRunning());
    }

    void timingScalesAndClampsDurations_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("plain") << 1.0 << 3.0 << qint64(3000);
        QTest::newRow("scaled") << 0.001 << 30.0 << qint64(30);
        QTest::newRow("negative") << 1.0 << -1.0 << qint64(0);
        QTest::newRow("infinite") << 1.0 << std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("more than a day") << 1.0 << 1e12 << qint64(86'400'000);
    }
    void timingScalesAndClampsDurations()
    {
        QFETCH(double, scale);
        QFETCH(double, seconds);
        QFETCH(qint64, ms);
        ScopedTimeScale scoped(scale);
        QCOMPARE(qint64(Timing::duration(seconds).count()), ms);
    }

    // A fake clock moves the monotonic clock with advance() and never back: set() jumps
    // the wall clock alone, as a user changing the time would. Gone with the fake.
    void fakeClockMovesTheMonotonicClock()
    {
        const qint64 realBefore = Timing::monotonicMs();
        {
            FakeClock clock;
            const qint64 start = Timing::monotonicMs();
            clock.advance(3600);
            const qint64 afterHour = Timing::monotonicMs();
            QVERIFY2(afterHour - start >= 3'600'000 && afterHour - start < 3'660'000, qPrintable(QString::number(afterHour - start)));
            clock.set(clock.now().addDays(-2));
            QVERIFY(Timing::monotonicMs() >= afterHour);
            QVERIFY(Timing::monotonicMs() < afterHour + 60'000);
        }
        QVERIFY(Timing::monotonicMs() - realBefore < 60'000);

        Timing::setMonotonicClock([] { return qint64(42); });
        QCOMPARE(Timing::monotonicMs(), qint64(42));
        Timing::setMonotonicClock({});
        QVERIFY(Timing::monotonicMs() >= realBefore);
    }

    void jsonParsesBareValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("number") << QByteArray("42") << true << QJsonValue(42);
        QTest::newRow("string") << QByteArray("\"ok\"") << true << QJsonValue(QStringLiteral("ok"));
        QTest::newRow("null") << QByteArray("null") << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("object") << QByteArray("{\"b\":1,\"a\":2}") << true << QJsonValue(QJsonObject{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 1}});
        QTest::newRow("two values") << QByteArray("1,2") << false << QJsonValue();
        QTest::newRow("smuggled close") << QByteArray("1],[2") << false << QJsonValue();
        QTest::newRow("empty") << QByteArray("") << false << QJsonValue();
        QTest::newRow("garbage") << QByteArray("{\"a\":") << false << QJsonValue();
    }
    void jsonParsesBareValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QJsonValue, value);
        const auto parsed = Json::parseValue(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void jsonWritesCompactSortedText()
    {
        QCOMPARE(Json::compact(QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("act"), 20}}),
                 QByteArray("{\"act\":20,\"id\":\"x\"}"));
        QCOMPARE(Json::compact(QJsonValue(QStringLiteral("a\"b"))), QByteArray("\"a\\\"b\""));
        QCOMPARE(Json::compact(QJsonValue(7)), QByteArray("7"));
    }

    void checkedIntegerConversion_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("whole") << 7431.0 << true << qint64(7431);
        QTest::newRow("negative") << -5.0 << true << qint64(-5);
        QTest::newRow("fraction") << 1.5 << false << qint64(0);
        QTest::newRow("nan") << std::nan("") << false << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << qint64(0);
        QTest::newRow("2^63") << 9223372036854775808.0 << false << qint64(0);
        QTest::newRow("-2^63") << -9223372036854775808.0 << true << std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << 1e300 << false << qint64(0);
    }
    void checkedIntegerConversion()
    {
        QFETCH(double, number);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto n = Json::toInt64(number);
        QCOMPARE(n.has_value(), valid);
        if (valid)
            QCOMPARE(*n, value);
    }

    void checkedIntRespectsRange()
    {
        QCOMPARE(Json::toInt(QJsonValue(65535), 1, 65535), std::optional<int>(65535));
        QCOMPARE(Json::toInt(QJsonValue(65536), 1, 65535), std::nullopt);
        QCOMPARE(Json::toInt(QJsonValue(QStringLiteral("80")), 1, 65535), std::nullopt);
        QCOMPARE(Json::toInt64(QJsonValue(qint64(9007199254740993))), std::optional<qint64>(9007199254740993));
    }
};

QUILLMOR_TEST(AsyncTest)
#include "AsyncTest.moc"
