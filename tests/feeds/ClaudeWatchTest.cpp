#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "core/SettingsSecrets.h"
#include "feeds/claude/ClaudeWatch.h"
#include "foundation/Store.h"
#include "hub/BarPages.h"
#include "platform/DesktopNotifier.h"
#include "support/FakeNotifications.h"
#include "support/MemorySecretStore.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// The watch over a counted number of waiting sessions, posting through the desktop
// notifier to a recording service on a private bus; a minute is 10 ms.
struct WatchBench {
    PrivateBus bus;
    std::unique_ptr<FakeNotifications> service;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<std::atomic<int>> waiting = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> counts = std::make_shared<std::atomic<int>>(0);
    LoopHandle handle;

    WatchBench(bool withService = true)
    {
        if (withService)
            service = std::make_unique<FakeNotifications>(bus);
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        settings->setVivoThemes({QStringLiteral("weather"), QStringLiteral("claude")});
        settings->setClaudeNotifyWaiting(true);
    }
    ClaudeWatch::Seams seams()
    {
        DesktopNotifier notifier(bus.connect(QStringLiteral("watch-under-test")));
        ClaudeWatch::Seams seams;
        seams.countWaiting = [waiting = waiting, counts = counts] {
            ++*counts;
            return waiting->load();
        };
        seams.notify = [notifier](const QString &title, const QString &body) { notifier.notify(title, body); };
        return seams;
    }
    void start() { ClaudeWatch::run(settings.get(), seams(), handle.restart()); }
    // Lets the watch count `passes` more times.
    void passes(int more)
    {
        const int target = *counts + more;
        QTRY_VERIFY_WITH_TIMEOUT(*counts >= target, 5000);
        QTest::qWait(30); // the notice's way over the bus
    }
    QStringList bodies() const
    {
        QStringList list;
        for (const FakeNotifications::Notice &notice : service->notices())
            list << notice.body;
        return list;
    }
};

} // namespace

// The waiting watch: a notice each time more sessions wait than at the last count.
class ClaudeWatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.0002); }
    void cleanup() { m_scale.reset(); }

    void risesNotifyFallsFollow()
    {
        WatchBench bench;
        if (!bench.bus.isRunning())
            QSKIP(qPrintable(bench.bus.why()));
        QVERIFY(bench.service->isRegistered());
        *bench.waiting = 1;
        bench.start();
        bench.passes(1);
        QTRY_COMPARE(bench.service->notices().size(), 1);
        const FakeNotifications::Notice first = bench.service->notices().constFirst();
        QCOMPARE(first.appName, QStringLiteral("Quillmor"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("Claude Code is waiting for you"));
        QCOMPARE(first.body, QStringLiteral("A session ended its turn and needs your input."));
        QCOMPARE(first.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

        bench.passes(2); // equal: nothing
        *bench.waiting = 0;
        bench.passes(2); // falling: nothing, and the reference follows
        *bench.waiting = 3;
        bench.passes(2);
        QTRY_COMPARE(bench.bodies(),
                     (QStringList{QStringLiteral("A session ended its turn and needs your input."),
                                  QStringLiteral("3 sessions ended their turn and need your input.")}));
        *bench.waiting = 2;
        bench.passes(2);
        *bench.waiting = 3;
        bench.passes(2);
        QCOMPARE(bench.bodies().size(), 3);
        QCOMPARE(bench.bodies().constLast(), QStringLiteral("3 sessions ended their turn and need your input."));
    }

    void offOrWithoutTheCardCountsNothing()
    {
        WatchBench bench;
        if (!bench.bus.isRunning())
            QSKIP(qPrintable(bench.bus.why()));
        *bench.waiting = 4;
        bench.settings->setClaudeNotifyWaiting(false);
        bench.start();
        QTest::qWait(100);
        bench.settings->setClaudeNotifyWaiting(true);
        bench.settings->setVivoThemes({QStringLiteral("weather")});
        QTest::qWait(100);
        QCOMPARE(bench.counts->load(), 0);
        QVERIFY(bench.service->notices().isEmpty());
        // Chosen again: the comparison goes on from the last count (still 0).
        bench.settings->setVivoThemes({QStringLiteral("claude")});
        bench.passes(1);
        QTRY_COMPARE(bench.bodies(), QStringList{QStringLiteral("4 sessions ended their turn and need your input.")});
    }

    void noServiceStillCounts()
    {
        WatchBench bench(false);
        if (!bench.bus.isRunning())
            QSKIP(qPrintable(bench.bus.why()));
        *bench.waiting = 2;
        bench.start();
        bench.passes(3); // the notices go nowhere; the watch goes on
        bench.handle.cancel();
    }

    // The hub starts the watch once for the life of the process: a second start keeps the
    // running loop (a second one would count from 0 and notify again), and stopping the hub
    // does not end it.
    void secondStartKeepsOneWatch()
    {
        WatchBench bench;
        if (!bench.bus.isRunning())
            QSKIP(qPrintable(bench.bus.why()));
        Store store(bench.folder.path() + QStringLiteral("/app"), std::make_shared<MemorySecretStore>());
        AreaSignals announcements;
        AreaContext context;
        context.store = &store;
        context.settings = bench.settings.get();
        context.announcements = &announcements;
        int starts = 0;
        PageInfo claude;
        claude.id = QStringLiteral("claude");
        claude.watch = [&bench, &starts](AppSettings *settings, CancelToken cancel) {
            ++starts;
            return ClaudeWatch::run(settings, bench.seams(), std::move(cancel));
        };
        BarPages::Seams seams;
        seams.idle = [] { return false; };
        seams.catalogue = {claude};
        BarPages hub(context, {}, seams);

        *bench.waiting = 1;
        hub.startClaudeWatch();
        bench.passes(1);
        QTRY_COMPARE(bench.bodies().size(), 1);
        hub.startClaudeWatch();
        QCOMPARE(starts, 1);
        bench.passes(3);
        QCOMPARE(bench.bodies().size(), 1);

        hub.stop();
        *bench.waiting = 2;
        bench.passes(2);
        QTRY_COMPARE(bench.bodies(), (QStringList{QStringLiteral("A session ended its turn and needs your input."),
                                                  QStringLiteral("2 sessions ended their turn and need your input.")}));
    }

    void bodies()
    {
        QCOMPARE(ClaudeWatch::body(1), QStringLiteral("A session ended its turn and needs your input."));
        QCOMPARE(ClaudeWatch::body(12), QStringLiteral("12 sessions ended their turn and need your input."));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ClaudeWatchTest)
#include "ClaudeWatchTest.moc"
