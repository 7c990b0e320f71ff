/*
 * Checks the ordering rules of SerialQueue from outside. Immediate jobs run before delayed ones,
 * and delayed jobs run in deadline order with ties kept in submission order. A due job waits for
 * the one in progress. Destroying the queue runs the queued work but drops jobs that are not yet
 * due. Each test records what ran into a Trace from the queue's thread and reads it back from the
 * test thread, so both sides go through the mutex.
 */
#include "foundation/SerialQueue.h"
#include "support/TestMain.h"

#include <QTest>

#include <mutex>

using namespace std::chrono_literals;

namespace {
// What the queue ran, in order; written from the queue's thread.
struct Trace {
    // Guards order, because add runs on the queue's thread while take runs on the test thread,
    // often while a check is polling.
    std::mutex mutex;
    QStringList order;
    void add(const QString &name)
    {
        std::lock_guard lock(mutex);
        order.append(name);
    }
    QStringList take()
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, so the caller can compare it while later add calls
        // go on.
        return order;
    }
};
} // namespace

class SerialQueueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void delayedJobsRunByDeadlineBehindQueuedWork()
    {
        Trace trace;
        SerialQueue queue(QStringLiteral("test.queue"));
        // Submitted first but with the longest delay, so the expected order shows that the
        // deadline, not the submission order, decides among delayed jobs.
        queue.asyncAfter(40ms, [&] { trace.add(QStringLiteral("late")); });
        queue.asyncAfter(10ms, [&] { trace.add(QStringLiteral("early")); });
        // Same 10 ms deadline as the job above; the expected order keeps these two in submission
        // order.
        queue.asyncAfter(10ms, [&] { trace.add(QStringLiteral("early, second")); });
        queue.async([&] { trace.add(QStringLiteral("now")); });
        // Polls until all four jobs have run before comparing their order, since the delayed jobs
        // finish after the test reaches this point.
        QTRY_COMPARE(trace.take().size(), 4);
        QCOMPARE(trace.take(), (QStringList{QStringLiteral("now"), QStringLiteral("early"), QStringLiteral("early, second"),
                                            QStringLiteral("late")}));
    }

    void dueJobWaitsForTheJobInProgress()
    {
        Trace trace;
        SerialQueue queue(QStringLiteral("test.queue"));
        queue.async([&] {
            // Holds the queue for 30 ms, well past the 1 ms deadline below, so the delayed job
            // falls due while this one is still running.
            std::this_thread::sleep_for(30ms);
            trace.add(QStringLiteral("slow"));
        });
        queue.asyncAfter(1ms, [&] { trace.add(QStringLiteral("delayed")); });
        queue.sync([] {});
        QTRY_COMPARE(trace.take(), (QStringList{QStringLiteral("slow"), QStringLiteral("delayed")}));
    }

    void stoppingFinishesQueuedAndDropsUndue()
    {
        Trace trace;
        auto held = std::make_shared<int>(0);
        {
            SerialQueue queue(QStringLiteral("test.queue"));
            queue.async([&] { trace.add(QStringLiteral("queued")); });
            // Captures held by value, so the use count at the end shows whether the dropped
            // one-hour job was destroyed along with the queue.
            queue.asyncAfter(std::chrono::hours(1), [&trace, held] { trace.add(QStringLiteral("never")); });
        }
        QCOMPARE(trace.take(), QStringList{QStringLiteral("queued")});
        QCOMPARE(held.use_count(), 1); // the dropped job let go of what it held
    }
};

QUILLMOR_TEST(SerialQueueTest)
#include "SerialQueueTest.moc"
