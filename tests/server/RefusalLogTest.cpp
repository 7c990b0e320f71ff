/*
 * Checks RefusalLog, which writes refusal messages to a wire log with an "HTTP " prefix and limits
 * each caller to RefusalLog::burst lines per window. On that caller's next logged message it then
 * reports how many lines it held back.
 */
#include "server/RefusalLog.h"
#include "server/ServerTestKit.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTest>

class RefusalLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void burstPerCallerThenCount()
    {
        ScopedTimeScale fast(0.002); // the 60-second window lasts 120 ms
        TestLog log;
        RefusalLog refusals(&log.log);
        // Two messages past the burst from one caller are dropped, yet a second caller's first
        // line still appears, so the limit is kept per caller.
        for (int i = 0; i < RefusalLog::burst + 2; ++i)
            refusals.log(QStringLiteral("10.1.1.1"), QStringLiteral("refused %1").arg(i));
        refusals.log(QStringLiteral("10.1.1.2"), QStringLiteral("other caller"));
        QStringList expected;
        for (int i = 0; i < RefusalLog::burst; ++i)
            expected << QStringLiteral("HTTP refused %1").arg(i);
        expected << QStringLiteral("HTTP other caller");
        QCOMPARE(log.lines(), expected);

        QTest::qWait(150);
        refusals.log(QStringLiteral("10.1.1.1"), QStringLiteral("later"));
        // 150 ms exceeds the scaled 120 ms window, so this line passes and carries the count of
        // the two dropped ones.
        QCOMPARE(log.lines().constLast(), QStringLiteral("HTTP later (2 earlier refusals of this caller not logged)"));
    }

    void manyCallersStayBounded()
    {
        TestLog log;
        RefusalLog refusals(&log.log);
        // Twice maxPeers distinct callers each send one line; the expected count is capped by
        // WireLog::ringCap because the log keeps only that many recent lines.
        for (int i = 0; i < RefusalLog::maxPeers * 2; ++i)
            refusals.log(QStringLiteral("caller %1").arg(i), QStringLiteral("x"));
        // Every caller's first line still gets through.
        QCOMPARE(log.lines().size(), qMin(RefusalLog::maxPeers * 2, WireLog::ringCap));
    }
};

QUILLMOR_TEST(RefusalLogTest)
#include "RefusalLogTest.moc"
