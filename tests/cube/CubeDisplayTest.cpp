/*
 * Tests the cube's display and Wi-Fi operations on the app model's cube area against the simulated
 * bar, upload server and store of a CubeScene. Each test drives one operation, then waits on the
 * model's status line, busy flag or cube state and checks what reached the bar, the uploads or the
 * wire log. The helpers in the anonymous namespace read single pixels of a drawn test pattern and
 * classify them by colour thresholds, so pattern checks stay tolerant of small shading
 * differences. Each test builds its own scene, so no state carries from one to the next.
 */
#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/CubeTestPattern.h"
#include "protocol/DiveVezSession.h"
#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

namespace {

// One pixel's colour channels; the alpha byte of the pattern is not kept.
struct CubePixel {
    int r = 0;
    int g = 0;
    int b = 0;
};

CubePixel cubePixelAt(const QByteArray &rgba, int size, int x, int y)
{
    // Row-major RGBA, four bytes per pixel: on a 240-wide pattern, (2, 1) starts at byte (1 * 240
    // + 2) * 4 = 968.
    const qsizetype at = (qsizetype(y) * size + x) * 4;
    return {uchar(rgba.at(at)), uchar(rgba.at(at + 1)), uchar(rgba.at(at + 2))};
}

// Matches the frame colour with red above 240 and green and blue each within 5 of their target, so
// slight shading still counts.
bool cubeIsFrame(const CubePixel &p)
{
    return p.r > 240 && std::abs(p.g - 77) < 6 && std::abs(p.b - 51) < 6;
}

bool cubeIsBackground(const CubePixel &p)
{
    // The ground is near black with a slight blue, blue strictly between 20 and 30.
    return p.r < 20 && p.g < 20 && p.b > 20 && p.b < 30;
}

// On a grey ring: clearly lighter than the ground, and grey.
bool cubeIsRing(const CubePixel &p)
{
    return p.r > 90 && std::abs(p.r - p.g) < 8 && std::abs(p.r - p.b) < 12;
}

// Formats a pixel's position and channels so a failed check names what was found there.
QString cubeProbe(const QByteArray &rgba, int size, int x, int y)
{
    const CubePixel p = cubePixelAt(rgba, size, x, y);
    return QStringLiteral("(%1,%2) = %3 %4 %5").arg(x).arg(y).arg(p.r).arg(p.g).arg(p.b);
}

} // namespace

class CubeDisplayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row sets the bar's layer value before the repair (or leaves it unset, so reading it
    // fails), whether the bar confirms the write, and the log line and status expected.
    void repairLogsTheCardBefore_data()
    {
        QTest::addColumn<QJsonValue>("before"); // undefined: the read fails
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("said");
        QTest::newRow("unreadable, confirmed") << QJsonValue(QJsonValue::Undefined) << true << "recover: before=? ok=true"
                                               << "Cube fixed: screen on, showing card 1.";
        QTest::newRow("card 1, confirmed") << QJsonValue(65637) << true << "recover: before=1/101 ok=true"
                                           << "Cube fixed: screen on, showing card 1.";
        QTest::newRow("card 3, not confirmed") << QJsonValue(196711) << false << "recover: before=3/103 ok=false"
                                               << "The bar did not confirm the fix — try again, or restart the cube.";
        // A value wider than 32 bits must still produce a log line instead of failing the repair.
        QTest::newRow("past 32 bits") << QJsonValue(qint64(1) << 40) << true << "recover: before=16777216/0 ok=true"
                                      << "Cube fixed: screen on, showing card 1.";
    }
    void repairLogsTheCardBefore()
    {
        QFETCH(QJsonValue, before);
        QFETCH(bool, confirmed);
        QFETCH(QString, line);
        QFETCH(QString, said);
        CubeScene scene;
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        if (!before.isUndefined())
            scene.bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::layerWidget, before);
        // A write answered with code 500 is the bar refusing the fix.
        if (!confirmed)
            scene.bar.answer(Proto::actWriteProp, {{QStringLiteral("code"), 500}});
        AppModel &model = scene.model();
        // Card 2 is set as showing, so a confirmed repair visibly moves it to card 1 and a refused
        // one leaves it at 2.
        model.cube().setVivoLayerShowing(2);
        WireLogCapture wire;
        model.cube().recoverVivoDisplay(cube);
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), said, 10000);
        QVERIFY2(wire.lines("--").contains(line), qPrintable(wire.lines("--").join(u'\n')));
        // Only a confirmed fix updates the cube's known state; without it the screen state stays
        // unknown instead of being set false.
        QCOMPARE(model.cube().vivoLayerShowing(), OptionalInt(confirmed ? 1 : 2));
        QCOMPARE(model.cube().vivoScreenOn(), confirmed ? OptionalBool(true) : OptionalBool());
    }

    // With no bar selected, repair, panel test and Wi-Fi set must each return without a status, a
    // write or holding the busy flag.
    void repairWithoutABarDoesNothing()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        AppModelTestAccess::setSelectedSerial(model, std::nullopt);
        const QString before = model.statusLine();
        model.cube().recoverVivoDisplay(QString::fromLatin1(CubeScene::cubeSerial));
        model.cube().sendPanelSizeTest(QString::fromLatin1(CubeScene::cubeSerial), 240);
        model.cube().setVivoWiFi(QString::fromLatin1(CubeScene::cubeSerial), QStringLiteral("Home"), QStringLiteral("pw"));
        // Gives any queued work time to run, so a late status or write would show.
        QTest::qWait(100);
        QCOMPARE(model.statusLine(), before);
        QVERIFY(scene.bar.received(Proto::actWriteProp).isEmpty());
        QVERIFY(!model.isWorking());
    }

    void patternProbes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QPoint>>("rings");
        QTest::addColumn<QList<QPoint>>("ground");
        // Ring points lie on the radius along the diagonal; ground points between the rings.
        const auto diagonal = [](int h, double radius) {
            // The pixel whose centre lies nearest the ring.
            const int at = int(std::lround(h + radius / std::sqrt(2.0) - 0.5));
            return QPoint(at, at);
        };
        QTest::newRow("240") << 240 << QList<QPoint>{{160, 120}, {200, 120}, diagonal(120, 40), diagonal(120, 80)}
                             << QList<QPoint>{{180, 120}, {220, 120}, {140, 200}};
        // At size 80 the probes that would lie on rings must read as ground.
        QTest::newRow("80: no ring") << 80 << QList<QPoint>{} << QList<QPoint>{diagonal(40, 40), {68, 40}};
        QTest::newRow("82: one ring") << 82 << QList<QPoint>{diagonal(41, 40), {41, 81 - 41 - 40}} << QList<QPoint>{{41, 20}};
    }
    void patternProbes()
    {
        QFETCH(int, size);
        QFETCH(QList<QPoint>, rings);
        QFETCH(QList<QPoint>, ground);
        const std::optional<QByteArray> pattern = CubeTestPattern::draw(size);
        QVERIFY(pattern);
        // Four bytes per pixel for a size-by-size square.
        QCOMPARE(pattern->size(), qsizetype(size) * size * 4);
        // The frame covers the outer 8 pixels of every edge, corners included (away from the
        // middles, where the outer ring of a small pattern touches it).
        for (const QPoint &p : {QPoint(0, 0), QPoint(7, 7), QPoint(size - 1, size - 1), QPoint(size - 8, size - 8), QPoint(0, size - 1),
                                QPoint(size - 1, 0), QPoint(15, 3), QPoint(3, 15), QPoint(size - 4, 15), QPoint(15, size - 4)})
            QVERIFY2(cubeIsFrame(cubePixelAt(*pattern, size, p.x(), p.y())), qPrintable(cubeProbe(*pattern, size, p.x(), p.y())));
        // Just inside the left frame near the middle, where the frame must already have ended.
        QVERIFY2(!cubeIsFrame(cubePixelAt(*pattern, size, 9, size / 2 + 3)), qPrintable(cubeProbe(*pattern, size, 9, size / 2 + 3)));
        for (const QPoint &p : rings)
            QVERIFY2(cubeIsRing(cubePixelAt(*pattern, size, p.x(), p.y())), qPrintable(cubeProbe(*pattern, size, p.x(), p.y())));
        for (const QPoint &p : ground)
            QVERIFY2(cubeIsBackground(cubePixelAt(*pattern, size, p.x(), p.y())), qPrintable(cubeProbe(*pattern, size, p.x(), p.y())));
        // The label is white in the middle.
        int white = 0;
        // Counts white pixels in the central band, rows 2/5 to 3/5 and columns 1/4 to 3/4; at 240
        // that is 48 by 120 pixels, of which more than 120 must be white.
        for (int y = size * 2 / 5; y < size * 3 / 5; ++y) {
            for (int x = size / 4; x < size * 3 / 4; ++x) {
                const CubePixel p = cubePixelAt(*pattern, size, x, y);
                white += p.r > 240 && p.g > 240 && p.b > 240;
            }
        }
        QVERIFY(white > size / 2);
        // Sizes of zero or far beyond a panel give no pattern at all.
        QVERIFY(!CubeTestPattern::draw(0));
        QVERIFY(!CubeTestPattern::draw(100000));
    }

    // The acceptance is said at once; card 1 is shown once the cube has settled.
    void panelTestShowsCardOneAfterSettling()
    {
        CubeScene scene(0.02); // the settle wait: 200 ms
        AppModel &model = scene.model();
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        model.cube().sendPanelSizeTest(cube, 240);
        // The byte count inside the parentheses varies, so only the status's start and end are
        // checked.
        QVERIFY(model.statusLine().startsWith(QStringLiteral("Sending 240×240 test pattern to CUBE0001… (")));
        QVERIFY(model.statusLine().endsWith(QStringLiteral(" B)")));
        const QString accepted = QStringLiteral(
            "240×240 test accepted — in ~10 s: is the red frame visible on all four sides? Then the panel is ≥ 240 px.");
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), accepted, 10000);
        // No card has been written when the acceptance is said; the card write comes only after
        // the settle wait.
        QVERIFY(scene.cardWrites().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(scene.cardWrites(), QList<qint64>{CubeArea::firstCardValue}, 10000);
        // Waits past the card write so a second write would be caught.
        QTest::qWait(100);
        QCOMPARE(scene.cardWrites().size(), 1);
        QCOMPARE(scene.uploads.requests().size(), 1);
        QVERIFY(CubeScene::tarListing(scene.package(0)).contains(QLatin1String("com_res101/default.bin")));
        QVERIFY(!model.cube().lastCubeDigest()); // the card package's record stays
    }

    void panelTestFailure()
    {
        CubeScene scene;
        // The HTTP status is 200 but the body's state reports failure, which must still count as a
        // failed test.
        scene.uploads.setReply(200, R"({"state":500,"msg":"disk full"})");
        AppModel &model = scene.model();
        model.cube().sendPanelSizeTest(QString::fromLatin1(CubeScene::cubeSerial), 240);
        QTRY_VERIFY_WITH_TIMEOUT(model.statusLine().startsWith(QStringLiteral("Size test failed: ")), 10000);
        // A card write started after the failure would appear within this wait.
        QTest::qWait(50);
        QVERIFY(scene.cardWrites().isEmpty());
    }

    void settingWiFi_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // When -1, the cube's Wi-Fi state is never set, and the set still reports success.
        QTest::addColumn<int>("state"); // the state the cube reports afterwards; -1 never read
        QTest::addColumn<QString>("said");
        // The name is trimmed before sending; the password keeps its spaces.
        QTest::newRow("trimmed name, password as given") << " \tHome Net \t" << " pass word " << 1 << "The cube is on “Home Net”.";
        QTest::newRow("stays not connected") << "Home" << "twelve-chars" << 2
                                             << "The cube is not connected on “Home” — wrong password (12 characters sent), a 5 "
                                                "GHz-only network, or it needs another minute.";
        QTest::newRow("state never read") << "Home" << "pw" << -1 << "The cube is on “Home”.";
        QTest::newRow("blank name") << " \t " << "pw" << 1 << "Enter the Wi-Fi name.";
    }
    void settingWiFi()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, state);
        QFETCH(QString, said);
        CubeScene scene;
        AppModel &model = scene.model();
        if (state >= 0)
            CubeAreaTestAccess::setVivoWiFiState(model.cube(), state);
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        model.cube().setVivoWiFi(cube, name, password);
        const QString trimmed = name.trimmed();
        // A name blank after trimming is rejected at once: status set, busy flag not taken, and
        // nothing written to the bar.
        if (trimmed.isEmpty()) {
            QCOMPARE(model.statusLine(), said);
            QVERIFY(!model.isWorking());
            QTest::qWait(50);
            QCOMPARE(scene.wifiWrites(), 0);
            return;
        }
        // The busy flag is held from the send until the cube's answer is handled.
        QVERIFY(model.isWorking());
        QCOMPARE(model.statusLine(), QStringLiteral("Sending Wi-Fi “") + trimmed + QStringLiteral("” to the cube…"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isWorking(), 10000);
        QCOMPARE(model.statusLine(), said);
        const std::optional<QJsonValue> written = scene.bar.propertyValue(cube, Proto::deviceMain, Proto::Property::wifiConfig);
        QVERIFY(written);
        // What the bar stored decodes to the trimmed name and the unchanged password.
        QCOMPARE(DiveVezSession::decodeWiFi(written->toString()), (DiveVezSession::ModuleWiFi{trimmed, password}));
        // The read-back, not awaited by the set, finds what was written.
        QTRY_COMPARE(model.cube().vivoWiFi().value(cube), (DiveVezSession::ModuleWiFi{trimmed, password}));
    }

    void refusedWiFiIsNotReadBack()
    {
        CubeScene scene;
        // The bar refuses every property write with code 500.
        scene.bar.answer(Proto::actWriteProp, {{QStringLiteral("code"), 500}});
        AppModel &model = scene.model();
        model.cube().setVivoWiFi(QString::fromLatin1(CubeScene::cubeSerial), QStringLiteral("Home"), QStringLiteral("pw"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isWorking(), 10000);
        QCOMPARE(model.statusLine(), QStringLiteral("The cube did not accept the Wi-Fi settings. Is it attached and awake?"));
        // A read-back, if one were started, would land within this wait.
        QTest::qWait(100);
        QVERIFY(model.cube().vivoWiFi().isEmpty());
    }

    // A Wi-Fi set ending while another operation holds the busy flag leaves it held.
    void wifiSetLeavesAnotherHoldAlone()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        WorkHold publishing = model.holdWork();
        model.cube().setVivoWiFi(QString::fromLatin1(CubeScene::cubeSerial), QStringLiteral("Home"), QStringLiteral("pw"));
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), QStringLiteral("The cube is on “Home”."), 10000);
        // The set's own end must not clear the busy flag while the outer hold is still held.
        QVERIFY(model.isWorking());
        publishing.release();
        QVERIFY(!model.isWorking());
    }

    // A network is remembered only when its password is non-empty and the cube reports state 1;
    // only the first row's name is also stored as the bar's hotspot.
    void readBackRemembersOnlyAJoinedNetwork_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("hotspot");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("bar hotspot, connected") << "AndroidAP_7F21" << "hotspot-pw" << 1 << true << true;
        QTest::newRow("home network, connected") << "Home" << "pw" << 1 << false << true;
        QTest::newRow("empty password") << "AndroidAP_7F21" << "" << 1 << false << false;
        QTest::newRow("not connected") << "AndroidAP_7F21" << "hotspot-pw" << 2 << false << false;
    }
    void readBackRemembersOnlyAJoinedNetwork()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(int, state);
        QFETCH(bool, hotspot);
        QFETCH(bool, remembered);
        CubeScene scene;
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        scene.bar.setPropertyValue(cube, Proto::deviceMain, Proto::Property::wifiConfig, DiveVezSession::encodeWiFi({ssid, password}));
        scene.bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("data"), QJsonArray()}}); // the refresh's page list
        scene.setWiFiState(state); // what the device state refresh reads back
        AppModel &model = scene.model();
        // The model's cube state and the scene's device state both report the same Wi-Fi state.
        CubeAreaTestAccess::setVivoWiFiState(model.cube(), state);
        WireLogCapture wire;
        model.cube().refreshVivoWiFi(cube);
        QTRY_VERIFY_WITH_TIMEOUT(model.cube().vivoWiFi().contains(cube), 10000);
        // The device state refresh reads the bar; the store is written once it is done.
        QTRY_VERIFY_WITH_TIMEOUT(model.cube().deviceStateAt().has_value(), 10000);
        const QString bar = QString::fromLatin1(CubeScene::barSerial);
        // Hotspot and saved networks are stored under the bar's serial, not the cube's.
        const std::optional<Store::Hotspot> stored = scene.fixture.store->hotspot(bar);
        QCOMPARE(stored.has_value() && stored->ssid == ssid, hotspot);
        bool known = false;
        for (const Store::SavedNetwork &network : scene.fixture.store->savedNetworks(bar))
            known = known || network.ssid == ssid;
        QCOMPARE(known, remembered);
        // Exactly one Wi-Fi log line is written; it is marked as the hotspot whenever the name
        // starts with AndroidAP, stored or not, and never contains the network name itself.
        const QStringList lines = wire.lines("--").filter(QStringLiteral("cube wifi: "));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().endsWith(QStringLiteral(" (DiveVez hotspot)")), ssid.startsWith(QStringLiteral("AndroidAP")));
        QVERIFY(!lines.first().contains(ssid));
    }

    // No Wi-Fi value is set on the bar, so the read fails; the cube is still recorded, with an
    // empty value instead of being left out.
    void unreadableWiFiIsRecordedAsNone()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        const QString cube = QString::fromLatin1(CubeScene::cubeSerial);
        model.cube().refreshVivoWiFi(cube);
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), QStringLiteral("Could not read the cube's Wi-Fi setting."), 10000);
        QVERIFY(model.cube().vivoWiFi().contains(cube));
        QVERIFY(!model.cube().vivoWiFi().value(cube).has_value());
    }
};

QUILLMOR_TEST(CubeDisplayTest)
#include "CubeDisplayTest.moc"
