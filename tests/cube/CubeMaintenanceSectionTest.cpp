#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/CubeMaintenanceSection.h"
#include "mainwindow/bindings/CubePages.h"
#include "protocol/Proto.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class CubeMaintenanceSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // From the cube area's state to what the section shows.
    void showsTheCubesState_data()
    {
        QTest::addColumn<OptionalBool>("screen");
        QTest::addColumn<QString>("ssid"); // empty: nothing read; "-": the read failed
        QTest::addColumn<OptionalInt>("state");
        QTest::addColumn<bool>("screenOn");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("wifi");
        QTest::addColumn<bool>("offlineHint");
        QTest::newRow("nothing known") << OptionalBool() << "" << OptionalInt() << true << "" << "Not read yet" << false;
        QTest::newRow("state without a network") << OptionalBool(true) << "" << OptionalInt(1) << true << "" << "Not read yet"
                                                 << false;
        QTest::newRow("read failed") << OptionalBool(true) << "-" << OptionalInt(3) << true << "" << "Not read yet" << true;
        QTest::newRow("hotspot, connected") << OptionalBool(true) << "AndroidAP_7F21" << OptionalInt(1) << true << ""
                                            << "DiveVez hotspot · connected" << false;
        QTest::newRow("home, still connecting, screen off")
            << OptionalBool(false) << "<b>Home</b>" << OptionalInt(3) << false
            << "The screen stays off until you switch it on here." << "<b>Home</b> · still connecting" << true;
        QTest::newRow("home, state unread") << OptionalBool(true) << "Home" << OptionalInt() << true << "" << "Home · not read yet"
                                            << false;
    }
    void showsTheCubesState()
    {
        QFETCH(OptionalBool, screen);
        QFETCH(QString, ssid);
        QFETCH(OptionalInt, state);
        QFETCH(bool, screenOn);
        QFETCH(QString, help);
        QFETCH(QString, wifi);
        QFETCH(bool, offlineHint);
        CubeScene scene;
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        CubeMaintenanceSection section(CubePages::maintenance(model, QString::fromLatin1(CubeScene::cubeSerial)));
        section.show();
        cube.setVivoScreenOn(screen);
        CubeAreaTestAccess::setVivoWiFiState(cube, state);
        CubeArea::ModuleWiFiMap read;
        read.insert(QStringLiteral("OTHER"), DiveVezSession::ModuleWiFi{QStringLiteral("Elsewhere"), {}});
        if (ssid == u"-")
            read.insert(QString::fromLatin1(CubeScene::cubeSerial), std::nullopt);
        else if (!ssid.isEmpty())
            read.insert(QString::fromLatin1(CubeScene::cubeSerial), DiveVezSession::ModuleWiFi{ssid, QStringLiteral("pw")});
        CubeAreaTestAccess::storeVivoWiFi(cube, read);
        QCOMPARE(section.screenOnButton()->isChecked(), screenOn);
        QCOMPARE(section.screenOffButton()->isChecked(), !screenOn);
        QCOMPARE(section.screenHelp()->text(), help);
        QCOMPARE(section.screenHelp()->isVisible(), !help.isEmpty());
        QCOMPARE(section.wifiLabel()->text(), wifi);
        QCOMPARE(section.wifiLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(section.offlineHint()->isVisible(), offlineHint);
        // The hint goes as soon as the cube is on line.
        CubeAreaTestAccess::setVivoWiFiState(cube, 1);
        QVERIFY(!section.offlineHint()->isVisible());
    }

    // Only "Set Cube Wi-Fi…" waits for a running operation.
    void setWiFiWaitsForWork()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        CubeMaintenanceSection section(CubePages::maintenance(model, QString::fromLatin1(CubeScene::cubeSerial)));
        QVERIFY(section.setWiFiButton()->isEnabled());
        WorkHold hold = model.holdWork();
        QVERIFY(!section.setWiFiButton()->isEnabled());
        for (QPushButton *button : {section.refreshButton(), section.fixScreenButton(), section.testPictureButton(),
                                    section.restartButton(), section.screenOnButton(), section.screenOffButton()})
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
        hold.release();
        QVERIFY(section.setWiFiButton()->isEnabled());
        section.setWiFiButton()->click();
        QVERIFY(model.cube().showingVivoWiFi());
    }

    // "Refresh" reads the cube's Wi-Fi from the bar (Ctrl+R is the page's, which runs it).
    void refreshReadsTheCube()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        CubeMaintenanceSection section(CubePages::maintenance(model, QString::fromLatin1(CubeScene::cubeSerial)));
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        const qsizetype before = scene.bar.received(Proto::actReadProp).size();
        section.refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(scene.bar.received(Proto::actReadProp).size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.cube().vivoWiFi().contains(QString::fromLatin1(CubeScene::cubeSerial)), 10000);
    }

    void buttonsCallTheModel()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        CubeMaintenanceSection section(CubePages::maintenance(model, QString::fromLatin1(CubeScene::cubeSerial)));
        QSignalSpy restart(&section, &CubeMaintenanceSection::restartRequested);
        section.restartButton()->click();
        QCOMPARE(restart.size(), 1);
        section.launcherLink()->click();
        QCOMPARE(model.nav(), NavItem::barSystem);
        section.screenOffButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(model.cube().vivoScreenOn(), OptionalBool(false), 10000);
        QVERIFY(section.screenOffButton()->isChecked());
        QVERIFY(!section.screenHelp()->isHidden());
    }
};

QUILLMOR_TEST(CubeMaintenanceSectionTest)
#include "CubeMaintenanceSectionTest.moc"
