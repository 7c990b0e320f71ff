#include "foundation/Timing.h"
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
    // The fake's modes, each with what the run must give back. For the rows that end at the
    // time-out Timing runs at 1/100, so the 200-s time-out is 2 s and the 2-s step to
    // SIGKILL is 20 ms; the other rows keep it whole (a tool starts no quicker on a busy
    // machine, and their time-out is only an upper bound).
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
        if (end != int(ToolResult::End::timedOut)) {
            runOnce(mode, merge, end, output, errors, terminations, 1.0);
            return;
        }
        // A fake that had not reached its action when the time-out came (it had not journalled
        // the call, or not yet set itself to ignore SIGTERM) proves nothing: once more with 20 s.
        if (runOnce(mode, merge, end, output, errors, terminations, 0.01)) {
            qWarning("the fake tool reached its action after the 2-s time-out; once more with 20 s");
            runOnce(mode, merge, end, output, errors, terminations, 0.1);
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
        QByteArray secret = "key=0123456789abcdef\n";
        secret += QByteArray(300'000, 'k'); // more than a pipe holds at once
        // At 1/100 the hanging tool has 3 s; one that had not read its input by then (a busy
        // machine) runs once more with 30 s.
        for (const double scale : {0.01, 0.1}) {
            ScopedWorkScale fast(scale);
            FakeAdb adb;
            adb.hang(QStringLiteral("*"));
            ToolRun run = adbRun(adb, 300);
            run.input = secret;
            const auto outcome = TestTask::start(ToolRunner::run(run));
            QVERIFY(QTest::qWaitFor([&] { return !adb.calls().isEmpty() || outcome->done; }, 60'000));
            if (adb.calls().isEmpty() && scale < 0.1)
                continue;
            QCOMPARE(adb.calls().size(), 1);
            QCOMPARE(adb.calls().first().input, secret);
            bool sawChild = false;
            for (const ProcessTable::Entry &entry : ProcessTable::list()) {
                if (entry.parent != ::getpid() || !entry.argv.join(' ').contains(QFile::encodeName(adb.path())))
                    continue;
                sawChild = true;
                QVERIFY(!entry.argv.join(' ').contains("0123456789abcdef"));
            }
            QVERIFY(sawChild);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60'000);
            QCOMPARE(outcome->value->end, ToolResult::End::timedOut);
            return;
        }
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
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTable::isRunning(*child), 10000);
    }

private:
    // One run of the fake in `mode` at work scale `scale`, checked; true (and nothing
    // checked) only when, below 1/10, the fake reached its action after the time-out.
    bool runOnce(const QString &mode, bool merge, int end, const QByteArray &output, const QByteArray &errors, int terminations,
                 double scale)
    {
        ScopedWorkScale fast(scale);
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
        if (!outcome.done) {
            QTest::qFail("the run did not end", __FILE__, __LINE__);
            return false;
        }
        const ToolResult &result = *outcome.value;
        if (end == int(ToolResult::End::timedOut) && result.end == ToolResult::End::timedOut && scale < 0.1) {
            const bool reached = !adb.calls().isEmpty() && (mode != u"stubborn" || QFile::exists(adb.state() + QStringLiteral("/stubborn")));
            if (!reached)
                return true;
        }
        check(mode, end, output, errors, terminations, adb, result, elapsed, ticks);
        return false;
    }

    void check(const QString &mode, int end, const QByteArray &output, const QByteArray &errors, int terminations, const FakeAdb &adb,
               const ToolResult &result, qint64 elapsed, int ticks)
    {
        QCOMPARE(int(result.end), end);
        QCOMPARE(result.output, output);
        QCOMPARE(result.errors, errors);
        QTRY_COMPARE(adb.terminations(), terminations);
        if (end == int(ToolResult::End::timedOut)) {
            QVERIFY2(elapsed >= Timing::workMsecs(190), qPrintable(QString::number(elapsed))); // timers may run 5 % early
            // The loop was not blocked: a blocked one would not have ticked at all.
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        }
        if (mode == u"grandchild") {
            // The call ended with the direct child, the grandchild still holds the pipe.
            QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
            QVERIFY(adb.grandchildPid() && ProcessTable::isRunning(pid_t(*adb.grandchildPid())));
        }
    }
};

QUILLMOR_TEST(ToolRunnerTest)
#include "ToolRunnerTest.moc"
