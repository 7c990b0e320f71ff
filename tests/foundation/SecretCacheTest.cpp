/*
 * Tests the cache that Store keeps in front of a secret backend, using MemorySecretStore to count
 * reads and record writes. Each test builds a CacheSetup: a temporary folder, a shared in-memory
 * backend, and a Store over both. setSecret's third argument picks between an immediate write,
 * whose status is returned to the caller, and a debounced one, whose failure is reported through
 * secretNotSaved. ScopedTimeScale stretches or shrinks Timing durations so the debounce pause and
 * the main thread's patience run in test time, and sleepScaled scales sleeps by the same factor.
 * Later tests hold backend reads or writes to check ordering between threads and the main thread's
 * bounded wait.
 */
#include "support/MemorySecretStore.h"
#include "foundation/SecretPatience.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {
using Write = MemorySecretStore::Write;
// The slot used by most tests.
const SecretAccount kSlot = SecretAccount::api(QStringLiteral("linear"));

// A store over a temporary folder with an in-memory backend.
struct CacheSetup {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> backend = std::make_shared<MemorySecretStore>();
    // Declared after dir and backend because members are initialised in declaration order, so both
    // exist when the Store is built; the store is also destroyed before them.
    std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), backend);
};

void sleepScaled(double seconds)
{
    // Timing::duration applies the current ScopedTimeScale, so sleeps shrink or grow with the
    // pauses they wait past.
    std::this_thread::sleep_for(Timing::duration(seconds));
}
} // namespace

class SecretCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void backendIsAskedOncePerSlot()
    {
        CacheSetup f;
        f.backend->put(kSlot, QStringLiteral("key-1"));
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("key-1")));
        const SecretAccount missing = SecretAccount::api(QStringLiteral("nothing"));
        QCOMPARE(f.store->secret(missing), std::nullopt);
        f.backend->put(missing, QStringLiteral("appeared later"));
        QCOMPARE(f.store->secret(missing), std::nullopt); // a known absence stays known
        // Two reads: one for kSlot and one for missing; the repeated calls were answered from the
        // cache, and so was the later put.
        QCOMPARE(f.backend->reads(), 2);
    }

    void emptyValueDeletesAndIsKnownAbsent()
    {
        CacheSetup f;
        f.backend->put(kSlot, QStringLiteral("old"));
        // false asks for an immediate write; the empty value becomes a delete, recorded as a write
        // of nullopt.
        QCOMPARE(f.store->setSecret(QString(), kSlot, false), 0);
        QCOMPARE(f.backend->writes(), (QList<Write>{Write{kSlot.account(), std::nullopt}}));
        QCOMPARE(f.backend->peek(kSlot), std::nullopt);
        QCOMPARE(f.store->secret(kSlot), std::nullopt);
        // No read is needed afterwards, because deletion leaves the slot cached as absent.
        QCOMPARE(f.backend->reads(), 0);
    }

    void immediateWriteReturnsBackendStatus()
    {
        CacheSetup f;
        // Every backend write after this returns the given status.
        f.backend->failWrites(-25293);
        QSignalSpy notSaved(f.store.get(), &Store::secretNotSaved);
        QCOMPARE(f.store->setSecret(QStringLiteral("v"), kSlot, false), -25293);
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("v"))); // cached all the same
        // Gives any queued signal a chance to arrive before it is counted.
        QTest::qWait(10);
        QCOMPARE(notSaved.count(), 0); // the caller has the status; no second report
    }

    void debouncedWritesCollapseToTheLast()
    {
        ScopedTimeScale fast(0.25); // 0.8 s -> 200 ms, 0.3 s -> 75 ms
        CacheSetup f;
        QElapsedTimer clock;
        // Each value follows the last by 0.3 scaled seconds, shorter than the 0.8 pause, so each
        // set restarts the wait; the clock restarts after every set and so measures from the last
        // one.
        for (const char *value : {"a", "ab", "abc"}) {
            QCOMPARE(f.store->setSecret(QString::fromLatin1(value), kSlot, true), 0);
            QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QString::fromLatin1(value)));
            clock.start();
            if (qstrcmp(value, "abc") != 0)
                sleepScaled(0.3);
        }
        // Right after the last set nothing has been written yet.
        QVERIFY(f.backend->writes().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.backend->writes().size(), 1, 5000);
        // With scale 0.25 the pause is 200 ms, so the single write must land at least 195 ms after
        // the last set, allowing 5 ms of slack.
        QVERIFY2(clock.elapsed() >= Timing::msecs(0.8) - 5, "written before the pause was over");
        QCOMPARE(f.backend->writes().first(), (Write{kSlot.account(), QStringLiteral("abc")}));
        // Another scaled second passes to show that no late duplicate write follows.
        sleepScaled(1.0);
        QCOMPARE(f.backend->writes().size(), 1);
        // Neither the sets nor the cached reads touched the backend's read path.
        QCOMPARE(f.backend->reads(), 0);
    }

    void immediateWriteCancelsWaitingOne()
    {
        ScopedTimeScale fast(0.1);
        CacheSetup f;
        // The debounced "typed" is still waiting when the immediate write lands; after 1.5 scaled
        // seconds, longer than the pause, only "saved" has reached the backend, so the waiting
        // write was dropped.
        f.store->setSecret(QStringLiteral("typed"), kSlot, true);
        QCOMPARE(f.store->setSecret(QStringLiteral("saved"), kSlot, false), 0);
        sleepScaled(1.5);
        QCOMPARE(f.backend->writes(), QList<Write>{(Write{kSlot.account(), QStringLiteral("saved")})});
    }

    void flushWritesWhatWaits()
    {
        ScopedTimeScale slow(100); // the pause would last 80 s
        CacheSetup f;
        const SecretAccount other = SecretAccount::oauth(QStringLiteral("strava"));
        f.store->setSecret(QStringLiteral("one"), kSlot, true);
        f.store->setSecret(QStringLiteral("two"), other, true);
        f.store->setSecret(QStringLiteral("three"), other, true);
        // Each waiting slot is written at once with only its latest value: for other, "three"
        // replaced "two".
        f.store->flushPendingSecrets();
        QList<Write> writes = f.backend->writes();
        // Sorted by account so the check does not depend on the order in which the flush writes
        // slots.
        std::sort(writes.begin(), writes.end(), [](const Write &a, const Write &b) { return a.account < b.account; });
        QCOMPARE(writes, (QList<Write>{{kSlot.account(), QStringLiteral("one")}, {other.account(), QStringLiteral("three")}}));
        f.store->flushPendingSecrets(); // nothing left waiting
        QCOMPARE(f.backend->writes().size(), 2);
    }

    void waitingWriteDiesWithTheStore()
    {
        ScopedTimeScale fast(0.05);
        CacheSetup f;
        f.store->setSecret(QStringLiteral("typed"), kSlot, true);
        // Destroying the store drops its waiting write; the backend, shared through CacheSetup,
        // outlives the store so the test can see it received nothing.
        f.store.reset();
        sleepScaled(2);
        QVERIFY(f.backend->writes().isEmpty());
    }

    void failedDebouncedWriteIsReported()
    {
        ScopedTimeScale fast(0.05);
        CacheSetup f;
        // Logging is switched on to check that the failure line hides both the value and the wifi
        // names.
        WireLog::shared().setEnabled(true);
        f.backend->failWrites(-25291);
        QSignalSpy notSaved(f.store.get(), &Store::secretNotSaved);
        f.store->setSecret(QStringLiteral("hunter2"), SecretAccount::wifi(QStringLiteral("ABCD"), QStringLiteral("Home")), true);
        QTRY_COMPARE(notSaved.count(), 1);
        // The signal carries the slot's description, with serial and SSID masked, and the backend
        // status.
        QCOMPARE(notSaved.first(), (QVariantList{QStringLiteral("wifi:<serial>:<ssid>"), -25291}));
        const QString lines = WireLog::shared().recent().join(QLatin1Char('\n'));
        WireLog::shared().setEnabled(false);
        QVERIFY2(lines.contains(QStringLiteral("-- secret wifi:<serial>:<ssid> not saved: OSStatus -25291")), qPrintable(lines));
        QVERIFY(!lines.contains(QStringLiteral("hunter2")));
        QVERIFY(!lines.contains(QStringLiteral("Home")));
    }

    void failureReportMayWriteAgain()
    {
        ScopedTimeScale fast(0.05);
        CacheSetup f;
        f.backend->failWrites(-36);
        std::atomic<int> again{1}; // written on the write queue's thread
        // The handler runs on the write queue's thread through DirectConnection, then writes and
        // flushes from inside the failure report, so a queue that waited on itself would stall
        // here.
        connect(f.store.get(), &Store::secretNotSaved, f.store.get(), [&] {
            again = f.store->setSecret(QStringLiteral("retry"), SecretAccount::api(QStringLiteral("other")), false);
            f.store->flushPendingSecrets();
        }, Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        f.store->setSecret(QStringLiteral("typed"), kSlot, true);
        // The retry's immediate write fails with the same status, which shows it ran to
        // completion.
        QTRY_COMPARE(again.load(), -36);
        QVERIFY(clock.elapsed() < 3000); // the write queue never waited on itself
    }

    void lateReadNeverReplacesANewerWrite()
    {
        CacheSetup f;
        f.backend->put(kSlot, QStringLiteral("old"));
        // Backend reads block until released, so a write can be placed between the start and the
        // end of a read.
        f.backend->holdReads(true);
        std::optional<QString> seen;
        std::thread reader([&] { seen = f.store->secret(kSlot); });
        // Waits until the reader thread is blocked inside the backend.
        QTRY_COMPARE(f.backend->heldReads(), 1);
        f.store->setSecret(QStringLiteral("new"), kSlot, false);
        f.backend->releaseReads();
        reader.join();
        // The read began before the write but finished after it, and the cache still returns the
        // newer written value, not "old".
        QCOMPARE(seen, std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("new")));
    }

    void mainThreadWaitsBrieflyForASlowBackend()
    {
        ScopedTimeScale fast(0.05); // the main thread's 2 s become 100 ms
        CacheSetup f;
        f.backend->put(kSlot, QStringLiteral("late"));
        // A stored 64-character key for the bar shows that barKey does not create a new one while
        // the backend stalls.
        f.backend->put(SecretAccount::barKey(QStringLiteral("ABCD")), QString(64, QLatin1Char('a')));
        f.backend->holdReads(true);
        QElapsedTimer clock;
        clock.start();
        // The main thread gives up after its scaled patience and reports absent, although a value
        // exists.
        QCOMPARE(f.store->secret(kSlot), std::nullopt);
        QVERIFY(clock.elapsed() < 2000);
        // Once the backend stalled, the main thread does not wait again until it answers.
        clock.start();
        QCOMPARE(f.store->barKey(QStringLiteral("ABCD")), QString()); // no new key over one that may exist
        QVERIFY(clock.elapsed() < Timing::msecs(SecretPatience::mainThreadSeconds));
        // No fresh key was generated and written while the read was still pending.
        QVERIFY(f.backend->writes().isEmpty());

        f.backend->releaseReads();
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("late")));
        QCOMPARE(f.store->barKey(QStringLiteral("ABCD")), QString(64, QLatin1Char('a')));
        // Only two reads: the answers that arrived late were cached, so the calls after the
        // release did not read again.
        QCOMPARE(f.backend->reads(), 2); // the answers that came late were kept
    }

    void mainThreadStopsWaitingForASlowWrite()
    {
        ScopedTimeScale fast(0.05);
        CacheSetup f;
        // Writes block until released and then fail with the given status.
        f.backend->holdWrites(true);
        f.backend->failWrites(-25293);
        QSignalSpy notSaved(f.store.get(), &Store::secretNotSaved);
        // The main thread stops waiting and returns timedOut, yet the value is cached all the
        // same.
        QCOMPARE(f.store->setSecret(QStringLiteral("v"), kSlot, false), SecretStatus::timedOut);
        QCOMPARE(f.store->secret(kSlot), std::optional<QString>(QStringLiteral("v")));
        f.backend->releaseWrites();
        // Nobody waits for that write any more, so its failure is reported.
        QTRY_COMPARE(notSaved.count(), 1);
        // The report names the slot by its description.
        QCOMPARE(notSaved.first().at(0).toString(), kSlot.description());
    }
};

QUILLMOR_TEST(SecretCacheTest)
#include "SecretCacheTest.moc"
