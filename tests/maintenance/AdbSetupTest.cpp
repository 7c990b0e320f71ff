/*
 * Drives MaintenanceArea's debug-bridge actions against a scripted tool in MaintenanceScene. It
 * checks the published AdbStatus record, the status line and the exact sequence of tool calls.
 * Each test scripts answers by command pattern with print, error or after, starts one action, and
 * then waits with QTRY until adbBusy clears, because the actions finish on the event loop. The
 * status check runs devices, connect, get-state and the persistence query in that order, and stops
 * early on a refused connection or an unauthorized bar. The USB switch ends by running such a
 * check, while the keep-on action writes the settings and then reconnects and queries.
 */
#include "core/shared/AdbBridge.h"
#include "maintenance/MaintenanceScene.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString kAdbSetupTarget = QStringLiteral("127.0.0.1:5555");
// This shell command is expected verbatim in the call lists of both the status check and the
// keep-on action.
const QString kPersistQuery = QStringLiteral("getprop persist.adb.tcp.port; settings get global adb_enabled");
// Both serials are in state device, so a check lists both. The switch then picks R58M123ABC
// because it comes first.
const QByteArray kDevices = "List of devices attached\nR58M123ABC\tdevice\nZX1G22\tdevice\n";
} // namespace

// Setting up the debug bridge: the status check, the switch to the network over USB and
// keeping the bridge on after reboots.
class AdbSetupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh ScopedTimeScale at 0.1 is built before every test function and destroyed after it,
    // so no scale outlives its test.
    void init() { m_fast.emplace(0.1); }
    void cleanup() { m_fast.reset(); }

    // What one check finds, by the bar's answers.
    void checkFillsTheRecord_data()
    {
        QTest::addColumn<QByteArray>("connect");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("persist");
        QTest::addColumn<std::optional<bool>>("wifi");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<std::optional<bool>>("persistent");
        QTest::addColumn<QStringList>("calls");
        // A refused connection stops the check after connect. Wifi is false, and the bar is never
        // asked for its state or persistence, so persistent stays unset.
        const QStringList refused{"devices", "connect"};
        QTest::newRow("refused") << QByteArray("failed to connect to '127.0.0.1:5555': Connection refused\n") << QByteArray()
                                 << QByteArray() << std::optional<bool>(false) << false << std::optional<bool>() << refused;
        // An unauthorized state sets that flag and ends the check before the persistence query.
        QTest::newRow("unauthorized") << QByteArray("connected to 127.0.0.1:5555\n") << QByteArray("unauthorized\n") << QByteArray()
                                      << std::optional<bool>(true) << true << std::optional<bool>()
                                      << QStringList{"devices", "connect", "get-state"};
        QTest::newRow("kept on") << QByteArray("already connected to 127.0.0.1:5555\n") << QByteArray("device\n")
                                 << QByteArray("5555\n1\n") << std::optional<bool>(true) << false << std::optional<bool>(true)
                                 << QStringList{"devices", "connect", "get-state", kPersistQuery};
        // Because the query ran, a reply with a blank port line and 0 gives persistent false
        // rather than unset.
        QTest::newRow("not kept") << QByteArray("connected to 127.0.0.1:5555\n") << QByteArray("device\n") << QByteArray("\n0\n")
                                  << std::optional<bool>(true) << false << std::optional<bool>(false)
                                  << QStringList{"devices", "connect", "get-state", kPersistQuery};
    }
    void checkFillsTheRecord()
    {
        QFETCH(QByteArray, connect);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, persist);
        QFETCH(std::optional<bool>, wifi);
        QFETCH(bool, unauthorized);
        QFETCH(std::optional<bool>, persistent);
        QFETCH(QStringList, calls);
        FakeClock clock;
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("devices"), kDevices);
        scene.adb.print(QStringLiteral("connect *"), connect);
        scene.adb.print(QStringLiteral("* get-state"), state);
        scene.adb.print(QStringLiteral("* shell getprop*"), persist);
        MaintenanceArea &area = scene.area();
        QSignalSpy published(&area, &MaintenanceArea::adbStatusChanged);
        // checkAdb marks the area busy before it returns. The work completes only once the event
        // loop runs, which QTRY_VERIFY provides.
        area.checkAdb();
        QVERIFY(area.adbBusy());
        QTRY_VERIFY(!area.adbBusy());
        QCOMPARE(published.size(), 1); // published once, whole
        const AdbStatus &status = area.adbStatus();
        QCOMPARE(status.adbPath, std::optional<QString>(scene.adb.path()));
        QCOMPARE(status.usbSerials, (QStringList{"R58M123ABC", "ZX1G22"}));
        QCOMPARE(status.wifi, wifi);
        QCOMPARE(status.unauthorized, unauthorized);
        QCOMPARE(status.persistent, persistent);
        // The stamp must equal FakeClock's now(), so the record takes its time from that clock.
        QCOMPARE(status.checkedAt, std::optional<QDateTime>(clock.now()));
        // No row sets a message, not even the refused or unauthorized ones. Those outcomes are
        // carried by wifi and unauthorized.
        QCOMPARE(status.message, std::optional<QString>());
        QCOMPARE(scene.calls(), calls);
    }

    void checkWithoutToolOrBar_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("serials");
        // Without the tool nothing runs at all, so the USB serials stay empty and adbPath is
        // unset.
        QTest::newRow("no tool") << false << true << AdbBridge::missingToolText() << QStringList{};
        // Without a selected bar, devices still runs and fills the serials, but connect and the
        // later calls are skipped.
        QTest::newRow("no bar") << true << false << QStringLiteral("No DiveVez selected.") << QStringList{"R58M123ABC", "ZX1G22"};
    }
    void checkWithoutToolOrBar()
    {
        QFETCH(bool, tool);
        QFETCH(bool, bar);
        QFETCH(QString, message);
        QFETCH(QStringList, serials);
        FakeClock clock;
        MaintenanceScene scene(bar ? MaintenanceScene::Bar::selected : MaintenanceScene::Bar::none,
                               tool ? MaintenanceScene::Tool::fake : MaintenanceScene::Tool::missing);
        scene.adb.print(QStringLiteral("devices"), kDevices);
        MaintenanceArea &area = scene.area();
        area.checkAdb();
        QTRY_VERIFY(!area.adbBusy());
        // Comparing the whole record checks that every other field stays at AdbStatus's default.
        AdbStatus expected;
        expected.adbPath = tool ? std::optional<QString>(scene.adb.path()) : std::nullopt;
        expected.usbSerials = serials;
        expected.checkedAt = clock.now();
        expected.message = message;
        QCOMPARE(area.adbStatus(), expected);
        QCOMPARE(scene.calls(), tool ? QStringList{"devices"} : QStringList{});
    }

    // A second check while one runs does nothing; the first one's record is published.
    void secondCheckWhileBusyDoesNothing()
    {
        MaintenanceScene scene;
        // The delayed devices answer keeps the first check busy while the second call arrives.
        scene.adb.after(QStringLiteral("devices"), 0.3, kDevices);
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.checkAdb();
        area.checkAdb();
        QTRY_VERIFY(!area.adbBusy());
        // Devices ran once, so the second checkAdb started nothing, and the two serials come from
        // the first check's record.
        QCOMPARE(scene.calls().count(QStringLiteral("devices")), 1);
        QCOMPARE(area.adbStatus().usbSerials.size(), 2);
    }

    // The switch uses the first serial of the last check, then checks again.
    void switchToTheNetworkOverUsb()
    {
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("devices"), kDevices);
        scene.adb.print(QStringLiteral("-s R58M123ABC tcpip 5555"), "restarting in TCP mode port: 5555\n");
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        area.checkAdb();
        QTRY_VERIFY(!area.adbBusy());
        // Clearing the check's calls makes the tcpip command the first entry that is compared
        // below.
        scene.adb.clearCalls();
        area.enableWifiAdbOverUSB();
        QVERIFY(area.adbBusy());
        // This status line appears while adbBusy is still set.
        QTRY_COMPARE(scene.statusLine(), QStringLiteral("WiFi ADB is on until the bar's next reboot. Connecting…"));
        // The busy flag goes over to the check, which connects to the selected bar.
        QTRY_VERIFY(scene.calls().contains(QStringLiteral("connect")) && !area.adbBusy());
        QCOMPARE(scene.calls().first(), QStringLiteral("-s R58M123ABC tcpip 5555"));
        // Wifi becomes true through the follow-up check's connect, which healthyBar answers.
        QCOMPARE(area.adbStatus().wifi, std::optional<bool>(true));
    }

    void switchFailsOrHasNoBar_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("said");
        // With a listed serial, the tcpip call is made. Its error, with the trailing newlines
        // dropped, follows "adb tcpip failed: ".
        QTest::newRow("unplugged since the check") << true << QStringLiteral("adb tcpip failed: error: device 'R58M123ABC' not found");
        // When the last check found no USB serial, the switch makes no call and asks for a USB
        // connection instead.
        QTest::newRow("no bar on USB")
            << false << QStringLiteral("Plug the bar into this computer over USB first (and accept the debugging prompt on the bar).");
    }
    void switchFailsOrHasNoBar()
    {
        QFETCH(bool, listed);
        QFETCH(QString, said);
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("devices"), listed ? kDevices : QByteArray("List of devices attached\n"));
        scene.adb.error(QStringLiteral("* tcpip *"), "error: device 'R58M123ABC' not found\n\n");
        MaintenanceArea &area = scene.area();
        area.checkAdb();
        QTRY_VERIFY(!area.adbBusy());
        scene.adb.clearCalls();
        area.enableWifiAdbOverUSB();
        QTRY_COMPARE(scene.statusLine(), said);
        QTRY_VERIFY(!area.adbBusy());
        QCOMPARE(scene.calls(), listed ? QStringList{"-s R58M123ABC tcpip 5555"} : QStringList{});
    }

    void keepOnAfterReboots_data()
    {
        QTest::addColumn<QByteArray>("connect");
        QTest::addColumn<QByteArray>("persist");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("calls");
        // A successful connect leads to both setting writes, followed by a fresh connect and the
        // persistence query to verify them.
        const QStringList all{"connect", "setprop persist.adb.tcp.port 5555", "settings put global adb_enabled 1", "connect", kPersistQuery};
        QTest::newRow("kept") << QByteArray("connected to 127.0.0.1:5555\n") << QByteArray("5555\n1\n")
                              << QStringLiteral("The debug bridge now stays on after a reboot.") << all;
        // The reply "\n1\n" reads as not persistent because its first non-blank line is 1, not the
        // port.
        QTest::newRow("not accepted") << QByteArray("connected to 127.0.0.1:5555\n") << QByteArray("\n1\n")
                                      << QStringLiteral("The bar did not accept the settings (persist.adb.tcp.port 5555 and USB debugging on).")
                                      << all;
        // A failed connect ends the action before any setting is written.
        QTest::newRow("no connection") << QByteArray("failed to connect\n") << QByteArray()
                                       << QStringLiteral("The bar does not accept the debug bridge. Turn on WiFi ADB in the bar's Developer options first.")
                                       << QStringList{"connect"};
    }
    void keepOnAfterReboots()
    {
        QFETCH(QByteArray, connect);
        QFETCH(QByteArray, persist);
        QFETCH(QString, said);
        QFETCH(QStringList, calls);
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("connect *"), connect);
        scene.adb.print(QStringLiteral("* shell getprop persist*"), persist);
        MaintenanceArea &area = scene.area();
        // No check ran first, so before holds the area's initial record.
        const AdbStatus before = area.adbStatus();
        area.makeWifiAdbPersistent();
        QVERIFY(area.adbBusy());
        QTRY_VERIFY(!area.adbBusy());
        QCOMPARE(scene.statusLine(), said);
        QCOMPARE(scene.calls(), calls);
        AdbStatus expected = before;
        // Only success changes the record. A rejected setting or a failed connect leaves it as it
        // was, even though the query ran in the "not accepted" row.
        if (said.startsWith(u"The debug bridge now")) {
            expected.persistent = true; // and nothing else of the last check changes
            expected.wifi = true;
        }
        QCOMPARE(area.adbStatus(), expected);
    }

private:
    // It is held in an optional so that init and cleanup can build and drop it for each test.
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(AdbSetupTest)
#include "AdbSetupTest.moc"
