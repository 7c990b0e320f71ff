#include "hub/BarPages.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "foundation/Timing.h"
#include "support/MemorySecretStore.h"
#include "HubBench.h"
#include "support/StubFeed.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList prefixed(const QString &prefix, const QStringList &pages)
{
    QStringList out;
    for (const QString &page : pages)
        out.append(prefix + page);
    return out;
}

} // namespace

class BarPagesRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialPagesAndTables()
    {
        HubBench bench;
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("sessions")).toArray().size(), 0);
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("tokens")).toString(), QString());
        QCOMPARE(bench.page(QStringLiteral("music")), (QJsonObject{{QStringLiteral("playing"), false}, {QStringLiteral("hasTrack"), false}}));
        QCOMPARE(bench.page(QStringLiteral("tasks")).value(QStringLiteral("hasKey")).toBool(), false);
        QVERIFY(!FeedTestAccess::art(*bench.hub));
        QCOMPARE(BarPages::macPages().size(), 19);
        QCOMPARE(BarPages::onBar().size(), 10);
        QVERIFY(!BarPages::macPages().intersects(BarPages::onBar()));
        // The pages a loop rebuilds wait for it.
        QVERIFY(!bench.hub->feed(QStringLiteral("music"))->servable());
        // Every feed page is served.
        for (const QString &page : stubFeedPages())
            QVERIFY2(BarPages::macPages().contains(page), qPrintable(page));
    }

    void wanted_data()
    {
        QTest::addColumn<QString>("fetched");
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("expected");
        QTest::newRow("599 s") << "jira" << 599.0 << "jira" << true;
        QTest::newRow("600 s") << "jira" << 600.0 << "jira" << false;
        QTest::newRow("never") << "jira" << 1.0 << "chess" << false;
        QTest::newRow("claude via home") << "home" << 10.0 << "claude" << true;
        QTest::newRow("calendar via home") << "home" << 599.0 << "calendar" << true;
        QTest::newRow("calendar via old home") << "home" << 600.0 << "calendar" << false;
        QTest::newRow("music not via home") << "home" << 10.0 << "music" << false;
        QTest::newRow("tasks not via home") << "home" << 10.0 << "tasks" << false;
    }
    void wanted()
    {
        QFETCH(QString, fetched);
        QFETCH(double, age);
        QFETCH(QString, page);
        HubBench bench;
        bench.hub->recordHit(fetched);
        bench.clock.advance(age);
        QFETCH(bool, expected);
        QCOMPARE(bench.hub->wanted(page), expected);
    }

    void dormancy_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<OptionalBool>("screenOn");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<std::optional<double>>("lastFetchAge");
        QTest::addColumn<bool>("expected");
        const std::optional<double> never;
        QTest::newRow("no model") << false << OptionalBool(false) << true << never << false;
        QTest::newRow("screen unread, in use, no fetch") << true << OptionalBool() << false << never << false;
        QTest::newRow("screen on, in use") << true << OptionalBool(true) << false << never << false;
        QTest::newRow("screen off, no fetch") << true << OptionalBool(false) << false << never << true;
        QTest::newRow("idle, no fetch") << true << OptionalBool(true) << true << never << true;
        QTest::newRow("screen off, fetch 119 s") << true << OptionalBool(false) << false << std::optional<double>(119) << false;
        QTest::newRow("screen off, fetch 120 s") << true << OptionalBool(false) << false << std::optional<double>(120) << false;
        QTest::newRow("screen off, fetch 120.5 s") << true << OptionalBool(false) << false << std::optional<double>(120.5) << true;
        QTest::newRow("idle, fetch 121 s") << true << OptionalBool() << true << std::optional<double>(121) << true;
    }
    void dormancy()
    {
        QFETCH(bool, started);
        QFETCH(OptionalBool, screenOn);
        QFETCH(bool, idle);
        QFETCH(std::optional<double>, lastFetchAge);
        HubBench bench;
        bench.screenOn = screenOn;
        bench.idle = idle;
        if (started)
            bench.hub->start();
        if (lastFetchAge) {
            bench.hub->recordHit(QStringLiteral("weather"));
            bench.clock.advance(*lastFetchAge);
        }
        QFETCH(bool, expected);
        QCOMPARE(bench.hub->dormant(), expected);
    }

    void wallClockJumpSwitchesNothing()
    {
        HubBench bench;
        Timing::setWallClock([] { return QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC); });
        bench.hub->recordHit(QStringLiteral("jira"));
        Timing::setWallClock([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC); });
        QVERIFY(bench.hub->wanted(QStringLiteral("jira")));
        Timing::setWallClock([] { return QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC); });
        QVERIFY(bench.hub->wanted(QStringLiteral("jira")));
        QCOMPARE(bench.hub->secondsSinceHit(QStringLiteral("jira")), std::optional<double>(0));
        Timing::setWallClock({});
    }

    void pokeOrder()
    {
        HubBench bench;
        bench.take();
        // Before start there is no model: no music wake.
        bench.hub->poke();
        QStringList fourteen = stubFeedPages();
        fourteen.removeAll(QStringLiteral("cask"));
        QCOMPARE(bench.take(), prefixed(QStringLiteral("wake "), fourteen));
        QCOMPARE(bench.musicWakes, 0);

        bench.hub->start();
        bench.take();
        bench.hub->recordHit(QStringLiteral("home"));
        QCOMPARE(bench.take(), prefixed(QStringLiteral("wake "), fourteen));
        QCOMPARE(bench.musicWakes, 1);
        QCOMPARE(bench.stub(QStringLiteral("cask")).wakes, 0);
    }

    void startAndStopOrder()
    {
        HubBench bench;
        bench.take();
        bench.hub->start();
        QStringList expected = prefixed(QStringLiteral("stop "), stubFeedPages());
        expected += prefixed(QStringLiteral("start "), stubFeedStartOrder());
        QCOMPARE(bench.take(), expected);
        QCOMPARE(bench.hub->runningTasks(), 1); // the configuration; the hub's own pages are feeds
        QCOMPARE(bench.hub->subscriptionCount(), 3);

        // Again: one set, the pages kept.
        FeedTestAccess::setLinear(*bench.hub, QJsonObject{{QStringLiteral("kept"), true}});
        bench.hub->recordHit(QStringLiteral("jira"));
        bench.hub->start();
        QCOMPARE(bench.hub->runningTasks(), 1);
        QCOMPARE(bench.hub->subscriptionCount(), 3);
        QVERIFY(bench.hub->wanted(QStringLiteral("jira")));
        for (const QString &page : stubFeedPages())
            QCOMPARE(bench.stub(page).starts, 2);

        bench.hub->stop();
        QCOMPARE(bench.hub->runningTasks(), 0);
        QCOMPARE(bench.hub->subscriptionCount(), 0);
        QVERIFY(bench.hub->wanted(QStringLiteral("jira")));
    }

    void missingFeedsHaveNoSlot()
    {
        QTemporaryDir folder;
        Store store(folder.path() + QStringLiteral("/app"), std::make_shared<MemorySecretStore>());
        AreaSignals announcements;
        AreaContext context;
        context.store = &store;
        context.announcements = &announcements;
        auto journal = std::make_shared<QStringList>();
        BarPages::Seams seams;
        seams.idle = [] { return false; };
        QList<PageInfo> pages = stubFeedCatalogue(journal);
        for (PageInfo &page : pages) {
            if (page.id != QLatin1String("haven") && page.id != QLatin1String("cask"))
                page.feed = {};
        }
        seams.catalogue = pages;
        BarPages hub(context, {}, seams);
        QVERIFY(hub.feed(QStringLiteral("haven")));
        QVERIFY(!hub.feed(QStringLiteral("jira")));
        hub.start(); // its context holds no settings
        hub.poke();
        QCOMPARE(*journal, (QStringList{QStringLiteral("stop haven"), QStringLiteral("stop cask"),
                                        QStringLiteral("start haven"), QStringLiteral("start cask"),
                                        QStringLiteral("wake haven")}));
    }

    void keySubscription()
    {
        HubBench bench;
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral("lin-1"));
        bench.hub->start();
        bench.take();
        // The value at start pokes nothing; neither does the same text again.
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral("lin-1"));
        QVERIFY(bench.take().isEmpty());
        bench.hub->setSecret(QStringLiteral("aisstream"), QStringLiteral("ais"));
        QVERIFY(bench.take().contains(QStringLiteral("wake haven")));
        bench.hub->setSecret(QStringLiteral("aisstream"), QString());
        QVERIFY(bench.take().contains(QStringLiteral("wake haven")));
        // The whisky key wakes nothing.
        bench.hub->setSecret(QStringLiteral("whiskystats"), QStringLiteral("cask"));
        QVERIFY(bench.take().isEmpty());
        // After a second start, one subscription: one poke per change.
        bench.hub->start();
        bench.take();
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral("lin-2"));
        QCOMPARE(bench.take().count(QStringLiteral("wake haven")), 1);
    }

    void settingsAndFilesWakeTheConfiguration()
    {
        HubBench bench;
        bench.hub->start();
        ScopedTimeScale fast(0.01);
        // A waiter on configWake tells whether a signal ended its wait.
        const auto woken = [&](const std::function<void()> &change) {
            auto waiting = TestTask::start(bench.hub->configWake().sleep(10));
            change();
            if (!QTest::qWaitFor([&] { return waiting->done; }, 5000))
                return false;
            return waiting->value.value_or(false);
        };
        QVERIFY(woken([&] { bench.settings->setChessUser(QStringLiteral("magnus")); }));
        QVERIFY(woken([] { emit ConfigFilesNotifier::shared().changed(); }));
        bench.hub->stop();
        QVERIFY(!woken([&] {
            bench.settings->setChessUser(QStringLiteral("hikaru"));
            emit ConfigFilesNotifier::shared().changed();
        }));
        QCOMPARE(ConfigFilesNotifier::name, QStringLiteral("QuillmorBarConfigFilesChanged"));
    }
};

QUILLMOR_TEST(BarPagesRulesTest)
#include "BarPagesRulesTest.moc"
