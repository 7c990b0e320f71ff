/*
 * Checks that onBarThread runs the coroutine a std::function returns on the BarIoThread's thread
 * and resumes the awaiting coroutine back on the caller's thread. It also checks that an exception
 * thrown inside that work reaches the awaiter. TestTask::finish drives each task to its outcome.
 * The first test counts every copy of the work's captures through Capture, so a copy destroyed
 * twice or never destroyed fails the test.
 */
#include "foundation/BarIoThread.h"
#include "protocol/DiderOroError.h"
#include "foundation/OnBarThread.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Counts the live copies of the work's captures; a copy destroyed twice drives it below 0.
struct Capture {
    // alive is constructions minus destructions across all copies; lowest keeps the smallest value
    // alive ever reached, which goes below 0 only if some copy is destroyed twice.
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> lowest{0};
    QString text = QStringLiteral("captured");
    Capture() { ++alive; }
    Capture(const Capture &other) : text(other.text) { ++alive; }
    ~Capture()
    {
        const int now = --alive;
        if (now < lowest)
            lowest = now;
    }
};

// Reports the thread its body runs on; the QString parameter makes the work use its captured text.
QCoro::Task<QThread *> whereItRuns(QString)
{
    co_return QThread::currentThread();
}

} // namespace

class OnBarThreadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsThereAndResumesHere()
    {
        BarIoThread io;
        QThread *resumedOn = nullptr;
        auto hop = [&]() -> QCoro::Task<QThread *> {
            Capture capture;
            // Each copy of this lambda holds its own Capture copy, so alive counts every copy of
            // work, including any that onBarThread keeps.
            const std::function<QCoro::Task<QThread *>()> work = [capture] { return whereItRuns(capture.text); };
            auto running = onBarThread(io, work);
            QThread *ranOn = co_await std::move(running);
            resumedOn = QThread::currentThread();
            co_return ranOn;
        };
        const auto outcome = TestTask::finish(hop());
        QCOMPARE(*outcome.value, io.thread());
        QCOMPARE(resumedOn, QThread::currentThread());
        // QTRY_COMPARE retries while processing events, so copies released after the task finished
        // still get counted down before the check fails.
        QTRY_COMPARE(Capture::alive.load(), 0);
        // A lowest of 0 shows no copy was destroyed twice.
        QCOMPARE(Capture::lowest.load(), 0);
    }

    void rethrowsTheBarError()
    {
        BarIoThread io;
        // The co_return after the throw makes the lambda a coroutine, so the error is raised
        // inside the task it returns, not when work is called.
        const std::function<QCoro::Task<int>()> work = []() -> QCoro::Task<int> {
            throw DiderOroError::authRejected();
            co_return 0;
        };
        const auto outcome = TestTask::finish(onBarThread(io, work));
        QCOMPARE(outcome.error, DiderOroError::authRejected());
    }
};

QUILLMOR_TEST(OnBarThreadTest)

#include "OnBarThreadTest.moc"
