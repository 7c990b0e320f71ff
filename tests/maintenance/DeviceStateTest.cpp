#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorScene.h"
#include "maintenance/MaintenanceArea.h"
#include "mainwindow/bindings/MaintenancePages.h"
#include "protocol/Proto.h"
#include "protocol/UploadDiag.h"
#include "publishing/PagePublisher.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTest>

namespace {
const QString stateCube = QString::fromLatin1(DoctorScene::cubeSerial);
const QString stateOtherCube = QStringLiteral("CUBE0002");

void stateAttachCubes(DoctorScene &scene, const QStringList &serials)
{
    QList<AttachedModule> modules;
    for (const QString &serial : serials)
        modules << DoctorScene::module(QStringLiteral("VIVO_CUBE"), serial);
    scene.attach(modules);
}

// The serials the fake bar was asked to read, with the property: "CUBE0001/9".
QStringList stateReads(const FakeBar &bar)
{
    QStringList out;
    for (const QJsonObject &frame : bar.received(Proto::actReadProp)) {
        const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
        out << data.value(QStringLiteral("serialNo")).toString() + u'/' + QString::number(data.value(QStringLiteral("propertyId")).toInteger());
    }
    return out;
}

// A fault case's model, set up on a fresh scene (a type of its own for the data table).
struct StateSetup {
    template<typename F>
    StateSetup(F f)
        : apply(std::move(f))
    {
    }
    StateSetup() = default;
    std::function<void(DoctorScene &)> apply;
};
} // namespace
Q_DECLARE_METATYPE(StateSetup)

// The live picture of the bar and its cube as the refresh reads it from the bar, and the one
// current fault made of it.
class DeviceStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fast.emplace(0.2); }
    void cleanup()
    {
        m_fast.reset();
        UploadDiag::shared().setLast(QString());
    }

    void shownCard_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<std::optional<int>>("layer");
        QTest::addColumn<std::optional<int>>("widget");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        const QStringList three{QStringLiteral("Weather"), QStringLiteral("Date"), QStringLiteral("Coin")};
        QTest::newRow("third of three") << QJsonValue(0x00030067) << three << std::optional<int>(3) << std::optional<int>(103) << 2 << "Coin";
        QTest::newRow("third of two: index and label stay")
            << QJsonValue(0x00030067) << three.mid(0, 2) << std::optional<int>(3) << std::optional<int>(103) << 0 << "before";
        QTest::newRow("layer 0") << QJsonValue(0x00000064) << three << std::optional<int>(0) << std::optional<int>(100) << 0 << "before";
        QTest::newRow("all bits") << QJsonValue(qint64(0xFFFFFFFF)) << three << std::optional<int>(0xFFFF) << std::optional<int>(0xFFFF) << 0
                                  << "before";
        // Outside 32 bits the value is no reading at all.
        QTest::newRow("above 32 bits") << QJsonValue(qint64(0x100030067)) << three << std::optional<int>() << std::optional<int>() << 0
                                       << "before";
        QTest::newRow("negative") << QJsonValue(-65436) << three << std::optional<int>() << std::optional<int>() << 0 << "before";
        QTest::newRow("not a number") << QJsonValue(QStringLiteral("three")) << three << std::optional<int>() << std::optional<int>()
                                      << 0 << "before";
    }
    void shownCard()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, names);
        QFETCH(std::optional<int>, layer);
        QFETCH(std::optional<int>, widget);
        QFETCH(int, index);
        QFETCH(QString, label);
        DoctorScene scene;
        stateAttachCubes(scene, {stateCube});
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 9, value);
        CubeArea &cube = scene.model().cube();
        cube.setVivoLayerNames(names);
        CubeAreaTestAccess::setCurrentThemeLabel(cube, QStringLiteral("before"));
        TestTask::finish(scene.model().maintenance().refreshDeviceState());
        QCOMPARE(cube.vivoLayerShowing(), layer);
        QCOMPARE(cube.vivoWidgetShowing(), widget);
        QCOMPARE(cube.vivoLayerIndex(), index);
        QCOMPARE(cube.currentThemeLabel(), label);
    }

    // Every reading lands in its member; what was not read stays; the stamp comes last.
    void readsTheRest()
    {
        FakeClock clock;
        DoctorScene scene;
        stateAttachCubes(scene, {stateCube});
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 4, 0);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 6, 2);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 7,
                                   DiveVezSession::encodeWiFi({QStringLiteral("HomeNet"), QStringLiteral("pw")}));
        scene.setPages(QList<std::pair<QString, QString>>{{QStringLiteral("default"), QStringLiteral("Standard")}});
        AppModel &model = scene.model();
        model.cube().setVivoLayerShowing(2);
        TestTask::finish(model.maintenance().refreshDeviceState());
        QCOMPARE(model.cube().vivoScreenOn(), std::optional<bool>(false));
        QCOMPARE(model.cube().vivoWiFiState(), std::optional<int>(2));
        QCOMPARE(model.cube().vivoWiFi().value(stateCube), (std::optional<DiveVezSession::ModuleWiFi>({QStringLiteral("HomeNet"), QStringLiteral("pw")})));
        QCOMPARE(model.cube().vivoLayerShowing(), std::optional<int>(2)); // property 9 not served: unchanged
        QCOMPARE(model.publisher().divevezPages().size(), 1);
        QCOMPARE(model.cube().deviceStateAt(), std::optional<QDateTime>(clock.now()));

        // The network is read once per cube; a failed page list keeps the last one.
        scene.setPages(std::nullopt);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 4, 1);
        TestTask::finish(model.maintenance().refreshDeviceState());
        QCOMPARE(model.cube().vivoScreenOn(), std::optional<bool>(true));
        QCOMPARE(stateReads(scene.bar).count(stateCube + QStringLiteral("/7")), 1);
        QCOMPARE(model.publisher().divevezPages().size(), 1);
    }

    // With two cubes the one the user selected is read, and the status speaks of it.
    void twoCubes_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("read");
        QTest::newRow("second selected") << stateOtherCube << stateOtherCube;
        QTest::newRow("none selected: the first") << QString() << stateCube;
    }
    void twoCubes()
    {
        QFETCH(QString, selected);
        QFETCH(QString, read);
        DoctorScene scene;
        stateAttachCubes(scene, {stateCube, stateOtherCube});
        AppModel &model = scene.model();
        model.setSelectedModuleSerial(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        QCOMPARE(model.maintenance().firstDezeRude()->serial, read);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 4, 1);
        scene.bar.setPropertyValue(stateOtherCube, Proto::deviceMain, 4, 0);
        TestTask::finish(model.maintenance().refreshDeviceState());
        for (const QString &line : stateReads(scene.bar))
            QVERIFY2(line.startsWith(read + u'/'), qPrintable(line));
        QCOMPARE(model.cube().vivoScreenOn(), std::optional<bool>(read == stateCube));
    }

    // A refresh asked for while one runs waits for it; the bar sees one set of reads.
    void overlappingRefreshes()
    {
        DoctorScene scene;
        stateAttachCubes(scene, {stateCube});
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 4, 1);
        MaintenanceArea &area = scene.model().maintenance();
        const auto first = TestTask::start(area.refreshDeviceState());
        const auto second = TestTask::start(area.refreshDeviceState());
        QVERIFY(!second->done);
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(stateReads(scene.bar), (QStringList{stateCube + "/9", stateCube + "/4", stateCube + "/6", stateCube + "/7"}));
        QCOMPARE(scene.bar.received(Proto::actSceneDependsProfile).size(), 1);
        // Afterwards a refresh reads again.
        TestTask::finish(area.refreshDeviceState());
        QCOMPARE(scene.bar.received(Proto::actSceneDependsProfile).size(), 2);
    }

    void fault_data()
    {
        QTest::addColumn<StateSetup>("setup");
        QTest::addColumn<bool>("cube");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        const auto connected = [](DoctorScene &s) { AppModelTestAccess::setLink(s.model(), DiveVezLink::State::connected()); };
        const QString offline = QStringLiteral("The cube is attached and answers the bar (screen, card switching work), but its Wi-Fi is ");
        QTest::newRow("reconnecting, asked about the cube")
            << StateSetup([](DoctorScene &s) {
                   stateAttachCubes(s, {stateCube});
                   AppModelTestAccess::setLink(s.model(), DiveVezLink::State::reconnecting(QStringLiteral("lost")));
               })
            << true << "Not connected to the bar — this computer's cards and the DaziRov volume won't update." << "Reconnect";
        QTest::newRow("no cube") << StateSetup(connected) << true << QString() << QString();
        QTest::newRow("offline after sending, with the network")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   stateAttachCubes(s, {stateCube});
                   CubeArea &cube = s.model().cube();
                   CubeAreaTestAccess::storeVivoWiFi(cube, {{stateCube, DiveVezSession::ModuleWiFi{QStringLiteral("HomeNet"), QStringLiteral("pw")}}});
                   CubeAreaTestAccess::setVivoWiFiState(cube, 2);
                   cube.setVivoScreenOn(false); // offline comes first
                   cube.setLastCubeSentAt(Timing::now());
               })
            << true
            << offline + "not connected on “HomeNet”, and it needs Wi-Fi only to download cards — so the cards you sent never arrived; "
                         "it still shows the previous ones. Sending the same Wi-Fi again usually completes the join."
            << "Set cube Wi-Fi…";
        QTest::newRow("offline, nothing sent, no network")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   stateAttachCubes(s, {stateCube});
                   CubeAreaTestAccess::setVivoWiFiState(s.model().cube(), 3);
               })
            << true
            << offline + "still connecting, and it needs Wi-Fi only to download cards — so new cards cannot be downloaded. "
                         "Sending the same Wi-Fi again usually completes the join."
            << "Set cube Wi-Fi…";
        QTest::newRow("screen off, before the black screen")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   stateAttachCubes(s, {stateCube});
                   s.model().cube().setVivoScreenOn(false);
                   s.model().cube().setVivoLayerShowing(0);
                   s.model().cube().setVivoLayerNames({QStringLiteral("Weather")});
               })
            << true << "The cube's screen is off." << "Turn on";
        QTest::newRow("layer 0 of a package")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   stateAttachCubes(s, {stateCube});
                   s.model().cube().setVivoLayerShowing(0);
                   s.model().cube().setVivoLayerNames({QStringLiteral("Weather")});
               })
            << true << "The cube is pointing at a card that is not in the last package (black screen)." << "Fix black screen";
        QTest::newRow("layer 0, nothing sent")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   stateAttachCubes(s, {stateCube});
                   s.model().cube().setVivoLayerShowing(0);
               })
            << true << QString() << QString();
        QTest::newRow("page gone from the bar")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   s.settings().setQuillmorPagePublished(true);
                   s.model().publisher().setDivevezPages({{QStringLiteral("default"), QStringLiteral("Standard")}});
               })
            << false << "The Quillmor page is gone from the bar (did the official app deploy?)." << "Publish";
        QTest::newRow("page list not read")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   s.settings().setQuillmorPagePublished(true);
               })
            << false << QString() << QString();
        QTest::newRow("page there")
            << StateSetup([connected](DoctorScene &s) {
                   connected(s);
                   s.settings().setQuillmorPagePublished(true);
                   s.model().publisher().setDivevezPages({{QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")}});
               })
            << false << QString() << QString();
    }
    void fault()
    {
        QFETCH(StateSetup, setup);
        QFETCH(bool, cube);
        QFETCH(QString, message);
        QFETCH(QString, action);
        DoctorScene scene;
        setup.apply(scene);
        const auto found = scene.model().maintenance().deviceFault(cube);
        QCOMPARE(found ? found->message : QString(), message);
        QCOMPARE(found ? found->action.title : QString(), action);
    }

    // Read from the fake bar for real: the doctor's cube rows, the hotspot repair of the
    // undelivered upload, and the status section's fault.
    void doctorAndSectionFromRealReads()
    {
        DoctorScene scene;
        stateAttachCubes(scene, {stateCube});
        AppSettings &settings = scene.settings();
        scene.fixture.store->setHotspot(QString::fromLatin1(DoctorScene::serial), QStringLiteral("AndroidAP_77"), QStringLiteral("hotspotpw"));
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 9, 0x00020066);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 4, 1);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 6, 2);
        scene.bar.setPropertyValue(stateCube, Proto::deviceMain, 7,
                                   DiveVezSession::encodeWiFi({QStringLiteral("HomeNet"), QStringLiteral("pw")}));
        AppModel &model = scene.model();
        AppModelTestAccess::setLink(model, DiveVezLink::State::connected());
        model.cube().setVivoLayerNames({QStringLiteral("Weather"), QStringLiteral("Date")});
        UploadDiag::shared().setLast(QStringLiteral("accepted"));

        const QStringList rows = scene.rows(QStringLiteral("DezeRude"));
        QVERIFY2(rows.contains(QStringLiteral("DezeRude|Screen|ok|On|")), qPrintable(rows.join(u'\n')));
        QVERIFY2(rows.contains(QStringLiteral("DezeRude|Showing|ok|Card 2 of 2: Date|")), qPrintable(rows.join(u'\n')));
        bool hotspotRepair = false;
        for (const QString &row : rows)
            hotspotRepair = hotspotRepair || (row.startsWith(QStringLiteral("DezeRude|Last upload|fail|")) && row.endsWith(QStringLiteral("|Use the DiveVez hotspot")));
        QVERIFY2(hotspotRepair, qPrintable(rows.join(u'\n')));

        const DeviceStatusSection::State section = MaintenancePages::sectionState(model, settings, DeviceStatusSection::Kind::cube);
        QVERIFY(section.fault);
        QVERIFY2(section.fault->message.contains(QStringLiteral("its Wi-Fi is not connected on “HomeNet”")), qPrintable(section.fault->message));
        QCOMPARE(section.fault->actionTitle, QStringLiteral("Set cube Wi-Fi…"));
    }

private:
    std::optional<ScopedTimeScale> m_fast;
};

QUILLMOR_TEST(DeviceStateTest)
#include "DeviceStateTest.moc"
