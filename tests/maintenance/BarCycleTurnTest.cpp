/*
 * Runs one turn of bar app cycling through MaintenanceArea against a fake debug bridge. It checks
 * the seconds to the next turn, the status line and the bridge commands sent. Each row sets the
 * bar's power and activity dumps, the pages chosen in AppSettings and the bar apps the software
 * model lists; the turn then reads the bar, picks the next page and starts it with am start. The
 * failure rows show that an unreachable bar, or an app that will not start, puts the next turn a
 * minute away. The loop test runs startBarCycle and checks that it reaches the bar only while the
 * cycle setting is on.
 */
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "foundation/Timing.h"
#include "maintenance/MaintenanceScene.h"
#include "software/SoftwareArea.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A package that is neither a cycled page nor a home screen, so it counts as another app in front.
const QString cycleSettingsApp = QStringLiteral("com.android.settings");
// A page id becomes a package by appending it to this prefix, both for installed apps and for the
// expected am start command.
const QString cyclePackagePrefix = QStringLiteral("nl.tavelmoor.quillmor.");

// Builds the entry the software model lists for an installed bar app: the package is the prefix
// plus the page id, and the display name is the bare id.
DiveVezSession::AppInfo cycleInstalled(const QString &page)
{
    DiveVezSession::AppInfo app;
    app.packageName = cyclePackagePrefix + page;
    app.appName = page;
    app.versionName = QStringLiteral("2.6");
    return app;
}
} // namespace

// App cycling on the bar: one turn's verdict from the bar's dumps, and the loop around it.
class BarCycleTurnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turn_data()
    {
        QTest::addColumn<bool>("awake");
        QTest::addColumn<std::optional<qint64>>("idleMs");
        QTest::addColumn<std::optional<QString>>("front");
        QTest::addColumn<QStringList>("chosen");    // page ids; empty: every page
        QTest::addColumn<QStringList>("installed"); // page ids on the bar; empty: list not read
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("opened");        // the page opened; empty: none
        QTest::addColumn<QString>("status");        // with "%TIME" for the time of the turn
        QTest::addColumn<double>("seconds");
        // 600 000 ms is 600 s idle, past every interval used here, so the touch rule never holds
        // these rows back.
        const std::optional<qint64> untouched = 600'000;
        const std::optional<QString> nothing;
        const QStringList two{QStringLiteral("monitor"), QStringLiteral("claude")};
        const QString showingMonitor = QStringLiteral("Showing Monitor since %TIME; the next app in 3 min.");

        QTest::newRow("screen off") << false << untouched << nothing << two << QStringList() << qint64(3) << QString()
                                    << "Waiting: the bar's screen is off." << 60.0;
        // With a 3 min interval, 180 − 40 = 140 s remain before the bar counts as untouched.
        QTest::newRow("touched 40 s ago") << true << std::optional<qint64>(40'000) << nothing << two << QStringList() << qint64(3)
                                          << QString() << "Waiting: the bar was touched less than 3 min ago." << 140.0;
        // 180 − 170 leaves 10 s, which is raised to at least 15 s.
        QTest::newRow("touched 170 s ago: at least 15 s")
            << true << std::optional<qint64>(170'000) << nothing << two << QStringList() << qint64(3) << QString()
            << "Waiting: the bar was touched less than 3 min ago." << 15.0;
        // With a one-minute interval, 60 − 10 = 50 s.
        QTest::newRow("touched, 1 min") << true << std::optional<qint64>(10'000) << nothing << two << QStringList() << qint64(1)
                                        << QString() << "Waiting: the bar was touched less than 1 min ago." << 50.0;
        QTest::newRow("another app in front") << true << untouched << std::optional<QString>(cycleSettingsApp) << two << QStringList()
                                              << qint64(3) << QString()
                                              << "Waiting: another app is open on the bar (com.android.settings)." << 180.0;
        // The vendor launcher counts as a home screen, so the cycle starts at the first chosen
        // page, monitor, as with an empty front.
        QTest::newRow("vendor launcher in front") << true << untouched << std::optional<QString>(QStringLiteral("diz.iruzirer.izuder"))
                                                  << two << QStringList() << qint64(3) << "monitor" << showingMonitor << 180.0;
        QTest::newRow("our home in front") << true << untouched << std::optional<QString>(QStringLiteral("nl.tavelmoor.quillmor.home"))
                                           << two << QStringList() << qint64(3) << "monitor" << showingMonitor << 180.0;
        // With no idle figure and no front app, the turn still opens the first page.
        QTest::newRow("nothing in front") << true << std::optional<qint64>() << nothing << two << QStringList() << qint64(3) << "monitor"
                                          << showingMonitor << 180.0;
        QTest::newRow("next") << true << untouched << std::optional<QString>(cyclePackagePrefix + "monitor") << two << QStringList()
                              << qint64(3) << "claude" << "Showing Claude since %TIME; the next app in 3 min." << 180.0;
        QTest::newRow("wraps") << true << untouched << std::optional<QString>(cyclePackagePrefix + "claude") << two << QStringList()
                               << qint64(3) << "monitor" << showingMonitor << 180.0;
        // The one chosen page is installed and already in front, which leaves nothing to switch
        // to, so nothing is started.
        QTest::newRow("only one") << true << untouched << std::optional<QString>(cyclePackagePrefix + "monitor")
                                  << QStringList{"monitor"} << QStringList{"monitor"} << qint64(3) << QString() << "Only one app to show."
                                  << 180.0;
        // The installed list is read and holds none of the chosen pages, so the cycle is empty.
        QTest::newRow("none of the chosen installed")
            << true << untouched << nothing << QStringList{"monitor"} << QStringList{"weather"} << qint64(3) << QString()
            << "No bar apps to cycle through: install some under Apps." << 180.0;
        // claude is chosen but not installed, so the page after monitor is crypto.
        QTest::newRow("a chosen page missing from the list is skipped")
            << true << untouched << std::optional<QString>(cyclePackagePrefix + "monitor") << QStringList{"monitor", "claude", "crypto"}
            << QStringList{"monitor", "crypto"} << qint64(3) << "crypto" << "Showing Crypto since %TIME; the next app in 3 min." << 180.0;
        // None chosen is every page, as the System page stores "all on".
        QTest::newRow("none chosen, list not read") << true << untouched << nothing << QStringList() << QStringList() << qint64(3)
                                                    << "monitor" << showingMonitor << 180.0;
        // Nothing is chosen and the installed list is read, so the cycle is the installed pages in
        // list order; after crypto it wraps to weather.
        QTest::newRow("none chosen, installed ones only")
            << true << untouched << std::optional<QString>(cyclePackagePrefix + "crypto") << QStringList()
            << QStringList{"weather", "crypto"} << qint64(3) << "weather" << "Showing Weather since %TIME; the next app in 3 min." << 180.0;
    }
    void turn()
    {
        QFETCH(bool, awake);
        QFETCH(std::optional<qint64>, idleMs);
        QFETCH(std::optional<QString>, front);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, installed);
        QFETCH(qint64, minutes);
        QFETCH(QString, opened);
        QFETCH(QString, status);
        QFETCH(double, seconds);
        FakeClock clock;
        MaintenanceScene scene;
        // Answers the connect and the other calls a reachable bar needs; the rules that follow fix
        // the dumps this row is about.
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        scene.adb.powerDump(awake, idleMs);
        scene.adb.frontApp(front);
        // A Starting line with no error counts as a successful start for any am start the turn
        // sends.
        scene.adb.print(QStringLiteral("* shell am start -n *"), "Starting: Intent { cmp=x }\n");
        QTemporaryDir folder;
        // The settings live in a throwaway folder, so each row starts from stored defaults and
        // leaves nothing behind.
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        settings.setBarCycle(true);
        settings.setBarCycleMinutes(minutes);
        settings.setBarCyclePages(chosen);
        QList<DiveVezSession::AppInfo> apps;
        for (const QString &page : installed)
            apps << cycleInstalled(page);
        scene.model().software().setBarApps(apps);

        // The turn reads the cycle settings through the model, so they are swapped in before the
        // turn starts.
        AppModelTestAccess::useSettings(scene.model(), &settings);
        // Runs the turn's task to completion; its value is the number of seconds until the next
        // turn.
        const auto outcome = TestTask::finish(scene.area().barCycleTurn());
        QVERIFY(outcome.done);
        QCOMPARE(*outcome.value, seconds);
        // The expected time comes from the FakeClock, turned into local time and formatted in the
        // locale's short time format.
        status.replace(QStringLiteral("%TIME"), QLocale().toString(clock.now().toLocalTime().time(), QLocale::ShortFormat));
        QCOMPARE(scene.area().barCycleStatus(), status);
        // In every row the turn first connects and then reads the power and activity dumps; grep
        // -m2 passes at most two ResumedActivity lines on to the parser.
        QStringList expected{QStringLiteral("connect"), QStringLiteral("dumpsys power | grep -E 'mWakefulness=|mLastUserActivityTime='"),
                             QStringLiteral("dumpsys activity activities | grep -m2 ResumedActivity")};
        // Only rows that open a page add a start command, and the expected command names the
        // monitor MainActivity class inside that page's package.
        if (!opened.isEmpty())
            expected << QStringLiteral("am start -n ") + cyclePackagePrefix + opened + QStringLiteral("/nl.tavelmoor.quillmor.monitor.MainActivity");
        QCOMPARE(scene.calls(), expected);
    }

    // The bar cannot be reached, or the app does not open: the next turn in a minute.
    void turnFails_data()
    {
        QTest::addColumn<MaintenanceScene::Bar>("bar");
        QTest::addColumn<QByteArray>("connect");
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QString>("status");
        // With no selected bar, nothing is connected and the status asks for the bridge and a bar.
        QTest::newRow("no bar") << MaintenanceScene::Bar::none << QByteArray() << QByteArray()
                                << "Needs the debug bridge and a selected bar.";
        // A connect answer of failed to connect is reported as a bridge the bar refuses.
        QTest::newRow("refused") << MaintenanceScene::Bar::selected << QByteArray("failed to connect\n") << QByteArray()
                                 << "The bar does not accept the debug bridge. See Settings → Debug Bridge.";
        // The start output contains Error lines, so the page counts as not opened; the status
        // quotes the whole output with its trailing blank lines dropped.
        QTest::newRow("does not open")
            << MaintenanceScene::Bar::selected << QByteArray("connected to 127.0.0.1:5555\n")
            << QByteArray("Starting: Intent { cmp=nl.tavelmoor.quillmor.monitor/.MainActivity }\n"
                          "Error type 3\nError: Activity class {nl.tavelmoor.quillmor.monitor/x} does not exist.\n\n")
            << "Monitor could not be opened: Starting: Intent { cmp=nl.tavelmoor.quillmor.monitor/.MainActivity }\n"
               "Error type 3\nError: Activity class {nl.tavelmoor.quillmor.monitor/x} does not exist.";
    }
    void turnFails()
    {
        QFETCH(MaintenanceScene::Bar, bar);
        QFETCH(QByteArray, connect);
        QFETCH(QByteArray, opening);
        QFETCH(QString, status);
        MaintenanceScene scene(bar);
        scene.adb.print(QStringLiteral("connect *"), connect);
        // The bar is awake and untouched for 600 s with nothing in front, so the turn gets as far
        // as opening the first page.
        scene.adb.powerDump(true, 600'000);
        scene.adb.frontApp(std::nullopt);
        scene.adb.print(QStringLiteral("* shell am start -n *"), opening);
        QTemporaryDir folder;
        // Only the cycle switch is set; with no pages chosen the turn opens Monitor, as the status
        // in the last row shows.
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        settings.setBarCycle(true);
        AppModelTestAccess::useSettings(scene.model(), &settings);
        const auto outcome = TestTask::finish(scene.area().barCycleTurn());
        // Each of these failures puts the next turn 60 s away, whatever the cause.
        QCOMPARE(*outcome.value, 60.0);
        QCOMPARE(scene.area().barCycleStatus(), status);
    }

    // Off: "Off." and not a word to the bar; switched on, the first turn at the next tick.
    void loopFollowsTheSetting()
    {
        // Ticks of 5 s: 500 ms; the next turn 6 s after the first, which on a busy machine
        // may itself take seconds (three starts of the fake tool).
        ScopedTimeScale fast(0.1);
        MaintenanceScene scene;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        // Screen off makes every turn end in a 60 s wait, so the loop's bridge traffic can be
        // counted without any app being started.
        scene.adb.powerDump(false);
        scene.adb.frontApp(std::nullopt);
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        MaintenanceArea &area = scene.area();
        // Seeds a status the loop must overwrite, so the Off. check proves the loop ran and did
        // not just leave this text.
        MaintenanceAreaTestAccess::setBarCycleStatus(area, QStringLiteral("Waiting: the bar's screen is off."));
        AppModelTestAccess::useSettings(scene.model(), &settings);
        area.startBarCycle();
        QTRY_COMPARE(area.barCycleStatus(), QStringLiteral("Off."));
        // 12.5 scaled seconds cover at least two ticks; with the setting off, none of them may
        // reach the bar.
        QTest::qWait(Timing::msecs(12.5)); // two ticks and more
        QCOMPARE(scene.calls(), QStringList());

        settings.setBarCycle(true);
        // Switching the setting on takes effect at a later tick without restarting the loop.
        QTRY_COMPARE(area.barCycleStatus(), QStringLiteral("Waiting: the bar's screen is off."));
        const qsizetype afterFirst = scene.calls().size();
        // One turn is three calls: connect, the power dump and the activity dump.
        QCOMPARE(afterFirst, 3);
        // The next turn is 60 s away: the ticks in between send nothing.
        QTest::qWait(Timing::msecs(12.5));
        QCOMPARE(scene.calls().size(), afterFirst);

        settings.setBarCycle(false);
        // The running loop picks up the setting being switched off again; stop then ends the loop
        // before the scene goes away.
        QTRY_COMPARE(area.barCycleStatus(), QStringLiteral("Off."));
        area.stop();
    }

};

QUILLMOR_TEST(BarCycleTurnTest)
#include "BarCycleTurnTest.moc"
