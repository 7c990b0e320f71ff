#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/CubeSwitchingSection.h"
#include "mainwindow/bindings/CubePages.h"
#include "protocol/Proto.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QRadioButton>
#include <QTest>

class CubeSwitchingSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // What a change of mode sets off, as the fake bar sees it.
    void modeChanges_data()
    {
        using Mode = AppSettings::SwitchMode;
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("action"); // stop, send or nothing
        QTest::newRow("timed running → stay") << int(Mode::timed) << true << int(Mode::stay) << "stop";
        QTest::newRow("timed running → button") << int(Mode::timed) << true << int(Mode::button) << "stop";
        QTest::newRow("timed running → timed") << int(Mode::timed) << true << int(Mode::timed) << "nothing";
        QTest::newRow("stay sent → timed") << int(Mode::stay) << true << int(Mode::timed) << "send";
        QTest::newRow("button sent → timed") << int(Mode::button) << true << int(Mode::timed) << "send";
        QTest::newRow("stay never sent → timed") << int(Mode::stay) << false << int(Mode::timed) << "nothing";
        QTest::newRow("button sent → stay") << int(Mode::button) << true << int(Mode::stay) << "nothing";
    }
    void modeChanges()
    {
        QFETCH(int, from);
        QFETCH(bool, sent);
        QFETCH(int, to);
        QFETCH(QString, action);
        CubeScene scene;
        scene.chooseCards({"weather", "date"}, AppSettings::SwitchMode(from), 15);
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        if (sent) {
            cube.sendToCube();
            QVERIFY(scene.sendSettles());
            QTRY_VERIFY(!cube.vivoLayerNames().isEmpty());
        }
        QCOMPARE(cube.themeRunning(), AppSettings::SwitchMode(from) == AppSettings::SwitchMode::timed && sent);
        const bool runningBefore = cube.themeRunning();
        CubeSwitchingSection section(CubePages::switching(model, *scene.settings));
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        const qsizetype uploadsBefore = scene.uploads.requests().size();
        // The rotation's next card write is held unanswered, so the change of mode comes
        // while that write is on its way, whatever the machine's speed.
        QList<std::pair<QPointer<FakeBarConnection>, QJsonObject>> held;
        if (action == u"stop") {
            scene.bar.on(Proto::actWriteProp, [&held](FakeBarConnection &connection, const QJsonObject &frame) {
                const QJsonObject data = frame.value(QLatin1String("data")).toObject();
                if (data.value(QLatin1String("propertyId")).toInteger() == Proto::Property::layerWidget)
                    held.append({&connection, frame});
                else
                    connection.reply(frame);
            });
            QTRY_COMPARE(held.size(), 1);
        }
        section.modeButton(AppSettings::SwitchMode(to))->click();
        QCOMPARE(scene.settings->vivoSwitchMode(), AppSettings::SwitchMode(to));
        if (action == u"stop") {
            QVERIFY(!cube.themeRunning());
            QVERIFY(!scene.settings->vivoRotationOn());
            QCOMPARE(model.statusLine(), QStringLiteral("Timed switching is off; the cube stays on its current card."));
            // The write on its way is not taken back: its answer still says which card the
            // cube shows. After it the cube stays where it is.
            const qsizetype writes = scene.cardWrites().size();
            QSignalSpy shown(&cube, &CubeArea::vivoLayerShowingChanged); // the held write names the other card
            for (const auto &[connection, frame] : std::as_const(held)) {
                if (connection)
                    connection->reply(frame);
            }
            QTRY_COMPARE(shown.size(), 1);
            QTest::qWait(100);
            QCOMPARE(scene.cardWrites().size(), writes);
            QCOMPARE(held.size(), 1);
        } else if (action == u"send") {
            QVERIFY(cube.themeRunning());
            QTRY_VERIFY_WITH_TIMEOUT(scene.uploads.requests().size() > uploadsBefore, 15000);
            cube.stopThemeRotation();
        } else {
            QTest::qWait(100);
            QCOMPARE(scene.uploads.requests().size(), uploadsBefore);
            QCOMPARE(cube.themeRunning(), runningBefore);
            cube.stopThemeRotation();
        }
    }

    // A stored interval not offered selects "30 s" and stays stored until a segment is
    // picked; the picker works only in timed mode, with its footnote.
    void intervalPicker_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("timed, 45") << int(AppSettings::SwitchMode::timed) << qint64(45) << 30;
        QTest::newRow("timed, 5") << int(AppSettings::SwitchMode::timed) << qint64(5) << 30;
        QTest::newRow("timed, 180") << int(AppSettings::SwitchMode::timed) << qint64(180) << 180;
        QTest::newRow("stay, 60") << int(AppSettings::SwitchMode::stay) << qint64(60) << 60;
        QTest::newRow("button, 15") << int(AppSettings::SwitchMode::button) << qint64(15) << 15;
    }
    void intervalPicker()
    {
        QFETCH(int, mode);
        QFETCH(qint64, stored);
        QFETCH(int, shown);
        CubeScene scene;
        scene.settings->setVivoSwitchMode(AppSettings::SwitchMode(mode));
        scene.settings->setVivoSeconds(stored);
        CubeSwitchingSection section(CubePages::switching(scene.model(), *scene.settings));
        section.show();
        const bool timed = AppSettings::SwitchMode(mode) == AppSettings::SwitchMode::timed;
        QVERIFY(section.modeButton(AppSettings::SwitchMode(mode))->isChecked());
        for (const CubeSwitchingSection::Interval &interval : CubeSwitchingSection::intervals()) {
            QCOMPARE(section.intervalButton(interval.seconds)->isChecked(), interval.seconds == shown);
            QCOMPARE(section.intervalButton(interval.seconds)->isEnabled(), timed);
        }
        QCOMPARE(scene.settings->vivoSeconds(), stored);
        QCOMPARE(section.section()->footer()->isVisible(), timed);
        if (!timed)
            return;
        section.intervalButton(60)->click();
        QCOMPARE(scene.settings->vivoSeconds(), qint64(60));
        QVERIFY(section.intervalButton(60)->isChecked());
    }

    // The running line shows the stored interval and the card shown last, as plain text.
    void runningLine()
    {
        CubeScene scene;
        scene.settings->setVivoSeconds(45);
        CubeSwitchingSection section(CubePages::switching(scene.model(), *scene.settings));
        section.show();
        CubeArea &cube = scene.model().cube();
        QVERIFY(!section.runningLabel()->isVisible());
        CubeAreaTestAccess::setCurrentThemeLabel(cube, QStringLiteral("<b>Date</b>"));
        CubeAreaTestAccess::setThemeRunning(cube, true);
        QVERIFY(section.runningLabel()->isVisible());
        QCOMPARE(section.runningLabel()->text(), QStringLiteral("Switching every 45 s · now: <b>Date</b>"));
        QCOMPARE(section.runningLabel()->textLabel()->textFormat(), Qt::PlainText);
        scene.settings->setVivoSeconds(180);
        QCOMPARE(section.runningLabel()->text(), QStringLiteral("Switching every 180 s · now: <b>Date</b>"));
        CubeAreaTestAccess::setThemeRunning(cube, false);
        QVERIFY(!section.runningLabel()->isVisible());
    }
};

QUILLMOR_TEST(CubeSwitchingSectionTest)
#include "CubeSwitchingSectionTest.moc"
