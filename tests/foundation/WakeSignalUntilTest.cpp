#include "foundation/WakeSignal.h"

#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QTest>

// A wait that only a signal meeting its condition ends early.
class WakeSignalUntilTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalsThatChangeNothingSleepOn()
    {
        ScopedTimeScale fast(0.01); // 30 s → 300 ms
        WakeSignal wake;
        bool ready = false;
        QElapsedTimer clock;
        clock.start();
        const auto waiting = TestTask::start(wake.sleepUntil(30, [&] { return ready; }));
        QTest::qWait(50);
        wake.signal(); // not ready: sleeps on for the time left
        QTest::qWait(50);
        QVERIFY(!waiting->done);
        ready = true;
        wake.signal();
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->value, std::optional<bool>(true));
        QVERIFY(clock.elapsed() < 250);
    }

    void timeRunsOutOverAllSleeps()
    {
        ScopedTimeScale fast(0.01);
        WakeSignal wake;
        QElapsedTimer clock;
        clock.start();
        const auto waiting = TestTask::start(wake.sleepUntil(20, [] { return false; }));
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(30);
            wake.signal();
        }
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->value, std::optional<bool>(false));
        // The 200 ms in all, not 200 ms after the last signal.
        QVERIFY2(clock.elapsed() < 330, qPrintable(QString::number(clock.elapsed())));
    }

    void cancellationEndsItAtOnce()
    {
        WakeSignal wake;
        CancelToken token;
        const auto waiting = TestTask::start(wake.sleepUntil(600, [] { return true; }, token));
        token.cancel();
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->value, std::optional<bool>(false));
    }
};

QUILLMOR_TEST(WakeSignalUntilTest)
#include "WakeSignalUntilTest.moc"
