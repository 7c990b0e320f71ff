#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "maintenance/MaintenanceScene.h"
#include "support/AppModelTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Stopping presence: the loop and its tail end, and the bar's screen-off time-out goes back.
class PresenceStopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restoresTheScreenTimeout_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("milliseconds");
        QTest::newRow("5 minutes") << qint64(5) << "300000";
        QTest::newRow("0 counts as 1") << qint64(0) << "60000";
        QTest::newRow("negative counts as 1") << qint64(-3) << "60000";
        QTest::newRow("at most a day") << qint64(10'000'000'000) << "86400000";
    }
    void restoresTheScreenTimeout()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, milliseconds);
        MaintenanceScene scene;
        scene.adb.healthyBar(QString::fromLatin1(MaintenanceScene::ip));
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        settings.setPresenceSleepMinutes(minutes);
        MaintenanceArea &area = scene.area();
        const QString restore = QStringLiteral("settings put system screen_off_timeout ") + milliseconds;
        AppModelTestAccess::useSettings(scene.model(), &settings);
        area.stopPresence();
        QTRY_COMPARE(scene.calls(), QStringList{restore});
        area.stopPresence(); // twice is harmless: the same command again
        QTRY_COMPARE(scene.calls(), (QStringList{restore, restore}));
    }

    // Without a tool or a bar the tail still ends, and nothing goes to the bar.
    void endsTheTailWithoutToolOrBar_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::newRow("no tool") << false;
        QTest::newRow("no bar") << true;
    }
    void endsTheTailWithoutToolOrBar()
    {
        QFETCH(bool, tool);
        MaintenanceScene scene(tool ? MaintenanceScene::Bar::none : MaintenanceScene::Bar::selected,
                               tool ? MaintenanceScene::Tool::fake : MaintenanceScene::Tool::missing);
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*scene.fixture.store), folder.path());
        MaintenanceArea &area = scene.area();
        QProcess tail;
        tail.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(tail.waitForStarted());
        area.setPresenceLog(&tail);
        AppModelTestAccess::useSettings(scene.model(), &settings);
        area.stopPresence();
        QCOMPARE(area.presenceLog(), nullptr);
        QTRY_COMPARE(tail.state(), QProcess::NotRunning);
        QCOMPARE(tail.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        QCOMPARE(scene.calls(), QStringList{});
    }
};

QUILLMOR_TEST(PresenceStopTest)
#include "PresenceStopTest.moc"
