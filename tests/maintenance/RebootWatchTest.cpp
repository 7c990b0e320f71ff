#include "maintenance/MaintenanceScene.h"
#include "foundation/Timing.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kBootID = QStringLiteral("* shell cat /proc/sys/kernel/random/boot_id");
const QString kBooted = QStringLiteral("* shell getprop sys.boot_completed");
const QString kRead = QStringLiteral("iptables -C INPUT -j quillmor_in 2>/dev/null && iptables -S quillmor_in");
const QString kWakeLine = QStringLiteral("hardening: the bar restarted; waking the DezeRude's screen");

} // namespace

// The watch after each connection of the link: the boot identifier, the end of booting,
// the firewall again, and the cube woken after a restart.
class RebootWatchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fast.emplace(0.02); } // the cube's 10-s wake delay: 200 ms
    void cleanup() { m_fast.reset(); }

    // Two connections in a row, by what the second one reads.
    void secondConnection_data()
    {
        QTest::addColumn<QByteArray>("secondID");
        QTest::addColumn<bool>("firewall");
        QTest::addColumn<bool>("cube");
        QTest::addColumn<bool>("woken");
        QTest::newRow("no restart, firewall wanted") << QByteArray("boot-1") << true << true << false;
        QTest::newRow("restart, firewall wanted") << QByteArray("boot-2") << true << true << true;
        QTest::newRow("restart, firewall not wanted") << QByteArray("boot-2") << false << true << true;
        QTest::newRow("restart, no cube") << QByteArray("boot-2") << true << false << false;
        QTest::newRow("identifier not read") << QByteArray("") << true << true << false;
    }
    void secondConnection()
    {
        QFETCH(QByteArray, secondID);
        QFETCH(bool, firewall);
        QFETCH(bool, cube);
        QFETCH(bool, woken);
        MaintenanceScene scene;
        if (cube)
            scene.attachCube();
        scene.adb.sequence(kBootID, {"boot-1", secondID, secondID});
        // The first watch finds the bar up; the second waits while it boots.
        scene.adb.sequence(kBooted, {"1", "0", "", "1"});
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        MaintenanceAreaTestAccess::setBarFirewallWanted(area, firewall);
        QSignalSpy wakes(&area, &MaintenanceArea::cubeDisplayRecoveryWanted);
        WireLogCapture log;

        area.afterBarConnected();
        QTRY_COMPARE(scene.calls().count(QStringLiteral("getprop sys.boot_completed")), 1);
        QTRY_COMPARE(scene.calls().count(kRead), firewall ? 2 : 0); // the first watch has ended
        QCOMPARE(area.lastBarBootID(QString::fromLatin1(MaintenanceScene::serial)), std::optional<QString>(QStringLiteral("boot-1")));
        scene.adb.clearCalls();

        area.afterBarConnected();
        QTRY_COMPARE(scene.calls().count(QStringLiteral("getprop sys.boot_completed")), 3);
        QTRY_COMPARE(scene.calls().count(kRead), firewall ? 2 : 0);
        if (woken) {
            QTRY_COMPARE(wakes.size(), 1);
            QCOMPARE(wakes.first().first().toString(), QString::fromLatin1(MaintenanceScene::cubeSerial));
            QCOMPARE(log.lines(QStringLiteral("--")).filter(QStringLiteral("hardening: the bar")), QStringList{kWakeLine});
        } else {
            QTest::qWait(Timing::msecs(1.5 * MaintenanceArea::cubeWakeDelaySeconds));
            QCOMPARE(wakes.size(), 0);
            QVERIFY(log.lines(QStringLiteral("--")).filter(QStringLiteral("hardening: the bar")).isEmpty());
        }
        const QString kept = secondID.isEmpty() ? QStringLiteral("boot-1") : QString::fromUtf8(secondID);
        QCOMPARE(area.lastBarBootID(QString::fromLatin1(MaintenanceScene::serial)), std::optional<QString>(kept));
    }

    // The first connection after launch only records the identifier.
    void firstConnectionIsNoRestart()
    {
        MaintenanceScene scene;
        scene.attachCube();
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        QSignalSpy wakes(&area, &MaintenanceArea::cubeDisplayRecoveryWanted);
        area.afterBarConnected();
        QTRY_VERIFY(area.lastBarBootID(QString::fromLatin1(MaintenanceScene::serial)).has_value());
        QTest::qWait(Timing::msecs(1.5 * MaintenanceArea::cubeWakeDelaySeconds));
        QCOMPARE(wakes.size(), 0);
        // The boot check runs in the tool after the identifier is kept: wait for it, not on it.
        QTRY_COMPARE(scene.calls(), (QStringList{"connect", "cat /proc/sys/kernel/random/boot_id", "getprop sys.boot_completed"}));
    }

    // The boot identifier is kept per bar: the first connection to another bar is no
    // restart of it, and coming back to the first bar compares with its own.
    void anotherBarIsNoRestart()
    {
        MaintenanceScene scene;
        scene.fixture.addPairedBar(QStringLiteral("BAR00002"), QStringLiteral("Hall bar"), QStringLiteral("127.0.0.2"), std::nullopt,
                                   QStringLiteral("token"));
        scene.attachCube();
        scene.adb.print(QStringLiteral("-s 127.0.0.2:5555 shell cat /proc/sys/kernel/random/boot_id"), "hall-boot\n");
        scene.adb.healthyBar(QStringLiteral("127.0.0.2"));
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        MaintenanceArea &area = scene.area();
        QSignalSpy wakes(&area, &MaintenanceArea::cubeDisplayRecoveryWanted);
        area.afterBarConnected();
        QTRY_VERIFY(area.lastBarBootID(QString::fromLatin1(MaintenanceScene::serial)).has_value());
        scene.model().selectBar(QStringLiteral("BAR00002"));
        scene.attachCube(); // a cube on this bar too, so a restart taken would wake it
        area.afterBarConnected();
        QTRY_COMPARE(area.lastBarBootID(QStringLiteral("BAR00002")), std::optional<QString>(QStringLiteral("hall-boot")));
        scene.model().selectBar(QString::fromLatin1(MaintenanceScene::serial));
        scene.attachCube();
        area.afterBarConnected();
        QTRY_COMPARE(scene.calls().count(QStringLiteral("getprop sys.boot_completed")), 3);
        QTest::qWait(Timing::msecs(1.5 * MaintenanceArea::cubeWakeDelaySeconds));
        QCOMPARE(wakes.size(), 0);
    }

    // Without a connection the watch reads nothing.
    void noBridgeNoWatch()
    {
        MaintenanceScene scene;
        scene.adb.print(QStringLiteral("connect *"), "failed to connect\n");
        MaintenanceArea &area = scene.area();
        area.afterBarConnected();
        QTRY_COMPARE(scene.calls(), QStringList{"connect"});
        QCOMPARE(area.lastBarBootID(QString::fromLatin1(MaintenanceScene::serial)), std::optional<QString>());
    }

private:
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(RebootWatchTest)
#include "RebootWatchTest.moc"
