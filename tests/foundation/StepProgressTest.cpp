/*
 * Exercises StepProgress, a list of named steps that move from pending to running to done or
 * failed, with start and finish times and an optional failure message. The tests drive begin, run,
 * done, fail and failNow in sequence and read the public fields directly. statesOf flattens the
 * step list so that the expected states can be compared in one line. Where timestamps matter, a
 * FakeClock is created first, and startedAt and finishedAt are compared against its current time.
 */
#include "foundation/StepProgress.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTest>

namespace {
using State = StepProgress::State;

// Collects each step's state in list order, so one assertion states what every step should be.
QList<State> statesOf(const StepProgress &progress)
{
    QList<State> states;
    for (const StepProgress::Step &step : progress.steps)
        states.append(step.state);
    return states;
}
} // namespace

class StepProgressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsToSuccess()
    {
        FakeClock clock;
        StepProgress progress;
        QVERIFY(!progress.isRunning());
        QVERIFY(!progress.succeeded());

        progress.begin({{"render", "Render cards"}, {"upload", "Upload"}});
        QCOMPARE(progress.startedAt, std::optional<QDateTime>(clock.now()));
        QVERIFY(progress.isRunning());
        QCOMPARE(statesOf(progress), (QList<State>{State::pending, State::pending}));

        progress.run("render", "3 of 5");
        // Names that match no step are expected to be ignored: the states and notes checked below
        // are unchanged by these two calls.
        progress.run("nothing", "ignored");
        progress.done("nothing");
        QCOMPARE(progress.steps.at(0).note, QStringLiteral("3 of 5"));
        QCOMPARE(statesOf(progress), (QList<State>{State::running, State::pending}));

        progress.done("render");
        QCOMPARE(progress.steps.at(0).note, QStringLiteral("3 of 5")); // no note given: kept
        QVERIFY(progress.isRunning());
        // Moves the fake clock forward 4 seconds, so the check below shows finishedAt is stamped
        // when the last step is done, not at begin.
        clock.advance(4);
        progress.done("upload", QStringLiteral("accepted"));
        QCOMPARE(progress.finishedAt, std::optional<QDateTime>(clock.now()));
        QVERIFY(progress.succeeded());
        QVERIFY(!progress.isRunning());
        QCOMPARE(progress.steps.at(1).note, QStringLiteral("accepted"));
    }

    void failsOnAStepOrWithout()
    {
        StepProgress progress;
        progress.begin({{"a", "A"}, {"b", "B"}});
        progress.run("a", "working");
        // Copies the progress, so a failure that names an unknown step and a failure on a real
        // step start from the same state.
        StepProgress unknown = progress;
        unknown.fail("missing", "gone wrong");
        QCOMPARE(statesOf(unknown), (QList<State>{State::running, State::pending}));
        QCOMPARE(unknown.failure, std::optional<QString>("gone wrong"));
        // Failing finishes the whole run even when the named step matched nothing.
        QVERIFY(unknown.finishedAt);

        progress.fail("a", "refused");
        QCOMPARE(statesOf(progress), (QList<State>{State::failed, State::pending}));
        // The running step's earlier note is cleared, and the failure message is not put into it.
        QCOMPARE(progress.steps.at(0).note, QString());
        QVERIFY(!progress.succeeded());
        QVERIFY(!progress.isRunning());

        // A fresh begin clears the failure and finishedAt left by the earlier failed run.
        progress.begin({{"a", "A"}});
        QVERIFY(!progress.failure);
        QVERIFY(!progress.finishedAt);
    }

    void failNowWithoutSteps()
    {
        FakeClock clock;
        StepProgress progress;
        // With nothing begun, failNow is expected to create a single failed step named start and
        // to stamp startedAt with the current time.
        progress.failNow("no bar selected");
        QCOMPARE(progress.steps, (QList<StepProgress::Step>{{"start", "Start", State::failed, QString()}}));
        QCOMPARE(progress.startedAt, std::optional<QDateTime>(clock.now()));
        QVERIFY(!progress.succeeded());
        QVERIFY(!progress.isRunning());

        StepProgress begun;
        begun.begin({{"a", "A"}});
        clock.advance(3);
        begun.failNow("stopped");
        // Once begun, failNow keeps the original startedAt, 3 seconds before now, and leaves the
        // existing step pending rather than adding one.
        QCOMPARE(begun.startedAt, std::optional<QDateTime>(clock.now().addSecs(-3)));
        QCOMPARE(statesOf(begun), (QList<State>{State::pending}));
        QVERIFY(begun != StepProgress());
    }
};

QUILLMOR_TEST(StepProgressTest)
#include "StepProgressTest.moc"
