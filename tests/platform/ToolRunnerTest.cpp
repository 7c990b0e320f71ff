#include "platform/ProcessTable.h"
#include "platform/ToolRunner.h"
#include "support/FakeAdb.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

namespace {

std::optional<pid_t> childOf(pid_t parent, const QByteArray &program)
{
    for (const ProcessTable::Entry &entry : ProcessTable::list()) {
        if (entry.parent == parent && !entry.argv.isEmpty() && entry.argv.first() == program)
            return entry.pid;
    }
    return std::nullopt;
}

ToolRun adbRun(const FakeAdb &adb, double timeoutSeconds, bool merge = true)
{
    ToolRun run;
    run.program = adb.path();
    run.arguments = {QStringLiteral("shell"), QStringLiteral("x")};
    run.timeoutSeconds = timeoutSeconds;
    run.mergeErrors = merge;
    return run;
}

} // namespace

class ToolRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fake's modes, each with what the run must give back. Timing runs at 1/100, so the
    // 200-s time-out is 2 s and the 2-s step to SIGKILL is 20 ms.
    void endsAsTheToolDoes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<int>("terminations");
        using End = ToolResult::End;
        QTest::newRow("text") << "print" << true << int(End::exited) << QByteArray("one\ntwo\n") << QByteArray() << 0;
        QTest::newRow("errors only, merged") << "error" << true << int(End::exited) << QByteArray("one\ntwo\n") << QByteArray() << 0;
        QTest::newRow("errors only, apart") << "error" << false << int(End::exited) << QByteArray() << QByteArray("one\ntwo\n") << 0;
        QTest::newRow("invalid UTF-8 kept as bytes") << "bytes" << true << int(End::exited) << QByteArray("\xff\xfe ok\xc3") << QByteArray() << 0;
        QTest::newRow("hang: SIGTERM at the time-out") << "hang" << true << int(End::timedOut) << QByteArray() << QByteArray() << 1;
        QTest::newRow("ignores SIGTERM: SIGKILL") << "stubborn" << true << int(End::timedOut) << QByteArray() << QByteArray() << 0;
        QTest::newRow("grandchild holds the pipe") << "grandchild" << true << int(End::exited) << QByteArray("started\n") << QByteArray() << 0;
        QTest::newRow("late answer within the time-out") << "after" << true << int(End::exited) << QByteArray("late\n") << QByteArray() << 0;
    }
    void endsAsTheToolDoes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, merge);
        QFETCH(int, end);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QFETCH(int, terminations);
        ScopedWorkScale fast(0.01); // the tool's 200 s: 2 s
        FakeAdb adb;
        const QString any = QStringLiteral("*");
        if (mode == u"print")
            adb.print(any, "one\ntwo\n");
        else if (mode == u"error")
            adb.error(any, "one\ntwo\n");
        else if (mode == u"bytes")
            adb.print(any, "\xff\xfe ok\xc3");
        else if (mode == u"hang")
            adb.hang(any);
        else if (mode == u"stubborn")
            adb.stubborn(any);
        else if (mode == u"grandchild")
            adb.grandchild(any, "started\n");
        else if (mode == u"after")
            adb.after(any, 0.05, "late\n");

        // The event loop runs on while the tool does: a timer keeps ticking.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(5);
        QElapsedTimer clock;
        clock.start();
        const auto outcome = TestTask::finish(ToolRunner::run(adbRun(adb, 200, merge)));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(outcome.done);
        const ToolResult &result = *outcome.value;
        QCOMPARE(int(result.end), end);
        QCOMPARE(result.output, output);
        QCOMPARE(result.errors, errors);
        QTRY_COMPARE(adb.terminations(), terminations);
        if (end == int(ToolResult::End::timedOut)) {
            QVERIFY2(elapsed >= 1900, qPrintable(QString::number(elapsed))); // timers may run 5 % early
            QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
        }
        if (mode == u"grandchild") {
            // The call ended with the direct child, the grandchild still holds the pipe.
            QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
            QVERIFY(adb.grandchildPid() && ProcessTable::isRunning(pid_t(*adb.grandchildPid())));
        }
    }

    // Standard error joins standard output in the order the tool wrote them.
    void mergedChannelsKeepWriteOrder()
    {
        ToolRun run;
        run.program = QStringLiteral("/bin/sh");
        run.arguments = {QStringLiteral("-c"), QStringLiteral("echo a; echo b >&2; echo c; echo d >&2")};
        run.mergeErrors = true;
        const auto outcome = TestTask::finish(ToolRunner::run(run));
        QCOMPARE(outcome.value->output, QByteArray("a\nb\nc\nd\n"));
        QVERIFY(outcome.value->succeeded());
    }

    void exitStatusIsKept()
    {
        ToolRun run;
        run.program = QStringLiteral("/bin/sh");
        run.arguments = {QStringLiteral("-c"), QStringLiteral("exit 3")};
        const auto outcome = TestTask::finish(ToolRunner::run(run));
        QCOMPARE(outcome.value->end, ToolResult::End::exited);
        QCOMPARE(outcome.value->exitCode, 3);
        QVERIFY(!outcome.value->succeeded());
    }

    // A tool that writes without end is stopped at the cap; what it wrote up to it is kept.
    void capStopsTheTool()
    {
        ToolRun run;
        run.program = QStringLiteral("/usr/bin/yes");
        run.maxOutputBytes = 100'000;
        run.timeoutSeconds = 30;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = TestTask::finish(ToolRunner::run(run));
        QCOMPARE(outcome.value->end, ToolResult::End::capped);
        QCOMPARE(outcome.value->output.size(), 100'000);
        QVERIFY(outcome.value->output.startsWith("y\ny\n"));
        QVERIFY(clock.elapsed() < 10'000);
    }

    // A tool that cannot start ends the call at once, whatever its time-out.
    void notStartedAtOnce_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/adb");
        QTest::newRow("not executable") << QStringLiteral("notExecutable");
        QTest::newRow("a folder") << QStringLiteral("/tmp");
    }
    void notStartedAtOnce()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        if (program == u"notExecutable")
            program = Fixture::write(dir.path(), QStringLiteral("adb"), "#!/bin/sh\necho hi\n");
        ToolRun run;
        run.program = program;
        run.timeoutSeconds = 600;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = TestTask::finish(ToolRunner::run(run));
        QCOMPARE(outcome.value->end, ToolResult::End::notStarted);
        QCOMPARE(outcome.value->endText(), QStringLiteral("not started"));
        QVERIFY(outcome.value->output.isEmpty());
        QVERIFY(clock.elapsed() < 3000);
    }

    // Bytes for standard input reach the child whole and never stand on its command line.
    void inputReachesTheChildOnly()
    {
        ScopedWorkScale fast(0.01);
        FakeAdb adb;
        adb.hang(QStringLiteral("*"));
        QByteArray secret = "key=0123456789abcdef\n";
        secret += QByteArray(300'000, 'k'); // more than a pipe holds at once
        ToolRun run = adbRun(adb, 300);
        run.input = secret;
        const auto outcome = TestTask::start(ToolRunner::run(run));
        QTRY_COMPARE(adb.calls().size(), 1);
        QCOMPARE(adb.calls().first().input, secret);
        bool sawChild = false;
        for (const ProcessTable::Entry &entry : ProcessTable::list()) {
            if (entry.parent != ::getpid() || !entry.argv.join(' ').contains(QFile::encodeName(adb.path())))
                continue;
            sawChild = true;
            QVERIFY(!entry.argv.join(' ').contains("0123456789abcdef"));
        }
        QVERIFY(sawChild);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10'000);
        QCOMPARE(outcome->value->end, ToolResult::End::timedOut);
    }

    // Without input the child's standard input is at its end at once.
    void noInputIsAnEmptyInput()
    {
        FakeAdb adb;
        adb.print(QStringLiteral("*"), "ok\n");
        const auto outcome = TestTask::finish(ToolRunner::run(adbRun(adb, 10)));
        QCOMPARE(outcome.value->output, QByteArray("ok\n"));
        QCOMPARE(adb.calls().size(), 1);
        QCOMPARE(adb.calls().first().input, QByteArray());
    }

    // Every child gets the C locale.
    void childrenRunInTheCLocale()
    {
        ToolRun run;
        run.program = QStringLiteral("/bin/sh");
        run.arguments = {QStringLiteral("-c"), QStringLiteral("printf %s \"$LC_ALL\"")};
        const auto outcome = TestTask::finish(ToolRunner::run(run));
        QCOMPARE(outcome.value->output, QByteArray("C"));
    }

    // A process that started a long-running child through the runner is killed outright:
    // the child does not outlive it.
    void childEndsWithItsParent()
    {
        QProcess middle;
        middle.start(FakeAdb::childProgram(), {QStringLiteral("--middle")});
        QVERIFY(middle.waitForStarted());
        std::optional<pid_t> child;
        QTRY_VERIFY((child = childOf(pid_t(middle.processId()), "/bin/sleep")).has_value());
        QVERIFY(ProcessTable::isRunning(*child));
        ::kill(pid_t(middle.processId()), SIGKILL);
        QVERIFY(middle.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTable::isRunning(*child), 1000);
    }
};

QUILLMOR_TEST(ToolRunnerTest)
#include "ToolRunnerTest.moc"
