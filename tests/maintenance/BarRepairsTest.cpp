#include "core/NavItem.h"
#include "cube/CubeArea.h"
#include "maintenance/DoctorScene.h"
#include "maintenance/MaintenanceScene.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QTest>

namespace {
const QString repairsStop = QStringLiteral("am force-stop diz.iruzirer.izuder");
const QString repairsStart = QStringLiteral("am start -n diz.iruzirer.izuder/.ui.activity.MainActivity");
const QString repairsBus = QStringLiteral("date +%s; logcat -d -v epoch -t 3000 | grep 'canId:0x056->0xFFF' | tail -1");
const QByteArray repairsFrame = " 3421  3502 I CanBus  : canId:0x056->0xFFF len=8 data=01 02 03 04 05 06 07 08";

} // namespace

// The launcher restart, the cube's answer on the module bus, the stale-module repair and
// the cube's own controls.
class BarRepairsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The repairs' own waits shortened; the tool keeps its time-outs (they are never
    // scaled) and the bar's TLS handshake a second, which a busy machine meets.
    void init() { m_fast.emplace(0.1); }
    void cleanup() { m_fast.reset(); }

    void busCheck_data()
    {
        QTest::addColumn<MaintenanceScene::Reach>("bar");
        QTest::addColumn<QByteArray>("clock");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<std::optional<bool>>("answers");
        QTest::addColumn<QString>("logged");
        const QByteArray clock = "1718000000";
        QTest::newRow("29 s: answering") << MaintenanceScene::Reach::connects << clock << "1717999971.000" + repairsFrame << std::optional<bool>(true)
                                         << "cube on the bus: last reply 29 s ago → answering";
        QTest::newRow("29.9 s: answering") << MaintenanceScene::Reach::connects << clock << "1717999970.123" + repairsFrame
                                           << std::optional<bool>(true) << "cube on the bus: last reply 29 s ago → answering";
        QTest::newRow("30 s: silent") << MaintenanceScene::Reach::connects << clock << "1717999970.000" + repairsFrame << std::optional<bool>(false)
                                      << "cube on the bus: last reply 30 s ago → silent";
        // Only the bar's own clock counts, however far it is from this computer's.
        QTest::newRow("a bar clock far from ours") << MaintenanceScene::Reach::connects << QByteArray("1000") << "990.5" + repairsFrame
                                                   << std::optional<bool>(true) << "cube on the bus: last reply 9 s ago → answering";
        QTest::newRow("the clock line alone") << MaintenanceScene::Reach::connects << clock << QByteArray() << std::optional<bool>(false) << QString();
        QTest::newRow("a frame without a stamp") << MaintenanceScene::Reach::connects << clock << "garbled" + repairsFrame << std::optional<bool>(false)
                                                 << QString();
        QTest::newRow("no output") << MaintenanceScene::Reach::connects << QByteArray() << QByteArray() << std::optional<bool>() << QString();
        QTest::newRow("a clock that is no number") << MaintenanceScene::Reach::connects << QByteArray("date: not found") << QByteArray()
                                                   << std::optional<bool>() << QString();
        QTest::newRow("a clock that is not finite") << MaintenanceScene::Reach::connects << QByteArray("inf") << "1717999971" + repairsFrame
                                                    << std::optional<bool>() << QString();
        QTest::newRow("a stamp that is not finite") << MaintenanceScene::Reach::connects << clock << "nan" + repairsFrame << std::optional<bool>(false)
                                                    << QString();
        QTest::newRow("refused") << MaintenanceScene::Reach::refuses << clock << QByteArray() << std::optional<bool>() << QString();
        QTest::newRow("no bar") << MaintenanceScene::Reach::noBar << clock << QByteArray() << std::optional<bool>() << QString();
        QTest::newRow("no tool") << MaintenanceScene::Reach::noTool << clock << QByteArray() << std::optional<bool>() << QString();
    }
    void busCheck()
    {
        QFETCH(MaintenanceScene::Reach, bar);
        QFETCH(QByteArray, clock);
        QFETCH(QByteArray, frame);
        QFETCH(std::optional<bool>, answers);
        QFETCH(QString, logged);
        WireLogCapture log;
        auto s = MaintenanceScene::reaching(bar);
        s->adb.busLog(clock, frame);
        const auto outcome = TestTask::finish(s->area().cubeAnswersOnBus());
        QCOMPARE(*outcome.value, answers);
        QCOMPARE(log.lines(QStringLiteral("--")).filter(QStringLiteral("cube on the bus")), logged.isEmpty() ? QStringList() : QStringList{logged});
        QCOMPARE(s->statusLine(), QStringLiteral("Ready.")); // nothing is said
    }

    void launcherRestart_data()
    {
        QTest::addColumn<MaintenanceScene::Reach>("bar");
        QTest::addColumn<QByteArray>("started");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("calls");
        const QStringList all{QStringLiteral("connect"), repairsStop, repairsStart};
        QTest::newRow("starts") << MaintenanceScene::Reach::connects << QByteArray("Starting: Intent { cmp=diz.iruzirer.izuder/.ui.activity.MainActivity }\n")
                                << true << "Restarting the bar's launcher — requested in Bar System. The bar's screen reloads; back in about 20 s."
                                << all;
        QTest::newRow("does not start")
            << MaintenanceScene::Reach::connects << QByteArray("\n  Error: Activity class {diz.iruzirer.izuder/x} does not exist.\n") << false
            << "The launcher did not start again: Error: Activity class {diz.iruzirer.izuder/x} does not exist.. Restart the bar." << all;
        QTest::newRow("refused") << MaintenanceScene::Reach::refuses << QByteArray() << false
                                 << "The bar's launcher needs a restart (requested in Bar System), but the bar does not accept the debug "
                                    "bridge. Turn on WiFi ADB (Settings → Debug Bridge), or restart the bar."
                                 << QStringList{QStringLiteral("connect")};
        QTest::newRow("no bar") << MaintenanceScene::Reach::noBar << QByteArray() << false << "Ready." << QStringList(); // nothing said
        QTest::newRow("no tool") << MaintenanceScene::Reach::noTool << QByteArray() << false
                                 << "The bar's launcher needs a restart (requested in Bar System). Set up the debug bridge (Settings → "
                                    "Debug Bridge) so Quillmor can do that, or restart the bar."
                                 << QStringList();
    }
    void launcherRestart()
    {
        QFETCH(MaintenanceScene::Reach, bar);
        QFETCH(QByteArray, started);
        QFETCH(bool, running);
        QFETCH(QString, said);
        QFETCH(QStringList, calls);
        WireLogCapture log;
        auto s = MaintenanceScene::reaching(bar);
        s->adb.print(QStringLiteral("* shell am start -n *"), started);
        const auto outcome = TestTask::finish(s->area().restartBarLauncher(QStringLiteral("requested in Bar System")));
        QCOMPARE(*outcome.value, running);
        QCOMPARE(s->statusLine(), said);
        QCOMPARE(s->calls(), calls);
        QCOMPARE(log.lines(QStringLiteral("--")).filter(QStringLiteral("adb: restarting the launcher (requested in Bar System)")).size(),
                 calls.size() == 3 ? 1 : 0);
    }

    // At most one launcher restart in 30 minutes, counted from its start whatever its outcome.
    void staleModuleWaitsHalfAnHour()
    {
        FakeClock clock;
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        s->adb.busLog("1718000000", "1717999990" + repairsFrame);
        s->adb.print(QStringLiteral("* shell am start -n *"), "Error: the launcher is broken\n");
        MaintenanceArea &area = s->area();
        QCOMPARE(*TestTask::finish(area.recoverStaleCubeModule()).value, false); // restarted, did not start
        QCOMPARE(s->calls().count(repairsStop), 1);
        QVERIFY(area.lastStaleModuleRestart().has_value());

        s->adb.clearCalls();
        clock.advance(29 * 60);
        QCOMPARE(*TestTask::finish(area.recoverStaleCubeModule()).value, false);
        QCOMPARE(s->calls(), QStringList()); // not even the bus is asked
        // A wall clock set back does not shorten the wait, nor one set ahead end it.
        clock.set(clock.now().addDays(1));
        QCOMPARE(*TestTask::finish(area.recoverStaleCubeModule()).value, false);
        QCOMPARE(s->calls(), QStringList());

        clock.advance(2 * 60);
        s->adb.clearRules();
        s->adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        s->adb.busLog("1718000000", "1717999990" + repairsFrame);
        s->adb.print(QStringLiteral("* shell am start -n *"), "Starting: Intent {}\n");
        QCOMPARE(*TestTask::finish(area.recoverStaleCubeModule()).value, true);
        QCOMPARE(s->calls(), (QStringList{QStringLiteral("connect"), repairsBus, QStringLiteral("connect"), repairsStop, repairsStart}));
    }

    // A silent cube, or a bus that cannot be asked: no restart.
    void staleModuleNeedsAnAnsweringCube_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("silent") << "1717999900" + repairsFrame;
        QTest::newRow("no frame") << QByteArray();
    }
    void staleModuleNeedsAnAnsweringCube()
    {
        QFETCH(QByteArray, frame);
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        s->adb.busLog("1718000000", frame);
        QCOMPARE(*TestTask::finish(s->area().recoverStaleCubeModule()).value, false);
        QCOMPARE(s->calls(), (QStringList{QStringLiteral("connect"), repairsBus}));
        QCOMPARE(s->area().lastStaleModuleRestart(), std::nullopt);
    }

    void cubeScreen_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<std::optional<bool>>("screen");
        QTest::addColumn<QString>("said");
        QTest::newRow("off") << false << true << std::optional<bool>(false) << "Cube screen off.";
        QTest::newRow("on") << true << true << std::optional<bool>(true) << "Cube screen on.";
        QTest::newRow("no answer") << false << false << std::optional<bool>(true) << "The bar did not confirm the screen change.";
    }
    void cubeScreen()
    {
        QFETCH(bool, on);
        QFETCH(bool, answered);
        QFETCH(std::optional<bool>, screen);
        QFETCH(QString, said);
        DoctorScene scene;
        const QString cube = QString::fromLatin1(DoctorScene::cubeSerial);
        if (!answered)
            scene.bar.silence(Proto::actWriteProp);
        AppModel &model = scene.model();
        model.cube().setVivoScreenOn(true);
        model.maintenance().setCubeScreen(on, cube);
        QTRY_COMPARE(model.statusLine(), said);
        QCOMPARE(model.cube().vivoScreenOn(), screen);
        if (answered)
            QCOMPARE(scene.bar.propertyValue(cube, Proto::deviceMain, 4), std::optional<QJsonValue>(on ? 1 : 0));
    }

    // The restart is said whatever the cube answers.
    void cubeRestart()
    {
        DoctorScene scene;
        scene.bar.silence(Proto::actWriteProp);
        AppModel &model = scene.model();
        model.maintenance().restartCube(QString::fromLatin1(DoctorScene::cubeSerial));
        QTRY_COMPARE(model.statusLine(), QStringLiteral("Restarting the cube — back in about 20 s."));
        QCOMPARE(scene.bar.received(Proto::actWriteProp).size(), 1);
    }

    void wifiAction()
    {
        DoctorScene scene;
        const QString cube = QString::fromLatin1(DoctorScene::cubeSerial);
        AppModel &model = scene.model();
        const DoctorAction sheet = model.maintenance().hotspotAction(cube);
        QCOMPARE(sheet.title, QStringLiteral("Set cube Wi-Fi…"));
        sheet.run();
        QCOMPARE(model.nav(), NavItem::dezeRude);
        QVERIFY(model.cube().showingVivoWiFi());

        scene.fixture.store->setHotspot(QString::fromLatin1(DoctorScene::serial), QStringLiteral("AndroidAP_77"), QStringLiteral("hotspotpw"));
        const DoctorAction hotspot = model.maintenance().hotspotAction(cube);
        QCOMPARE(hotspot.title, QStringLiteral("Use the DiveVez hotspot"));
        model.cube().setShowingVivoWiFi(false);
        hotspot.run(); // the cube is sent the stored hotspot; no sheet
        QVERIFY(!model.cube().showingVivoWiFi());
        QTRY_VERIFY(model.statusLine().startsWith(QStringLiteral("Sending Wi-Fi “AndroidAP_77” to the cube")));
        // The set polls the cube's Wi-Fi state several times: give a loaded machine room.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isWorking(), 30000);
    }

private:
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(BarRepairsTest)
#include "BarRepairsTest.moc"
