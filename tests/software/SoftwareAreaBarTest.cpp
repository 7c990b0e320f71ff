/*
 * Checks the parts of SoftwareArea that talk to the bar directly: which firmware apps may be
 * switched off and how they are labelled, what the adb output of a refresh or a switch is taken to
 * mean, the screensaver settings written to the bar, and the companion APKs that are looked up and
 * installed. A FakeAdb in the scene answers adb command patterns with canned output and records
 * every argument list, which the helpers here filter. The area allows one change at a time, so
 * several tests check the busy slot and that refused calls reach neither adb nor the bar.
 */
#include "hub/BarPages.h"
#include "software/BinaryXml.h"
#include "software/SoftwareScene.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Every rule below addresses this serial with -s, so only commands aimed at the bar match them.
const QString barAdbTarget = QStringLiteral("127.0.0.1:5555");

QString barShellRule(const QString &command)
{
    return QStringLiteral("-s ") + barAdbTarget + QStringLiteral(" shell ") + command;
}

// The page name is appended to the companion prefix, so "monitor" becomes
// nl.tavelmoor.quillmor.monitor.
QJsonObject companionJson(const QString &page, const QString &version)
{
    return {{QStringLiteral("packageName"), QStringLiteral("nl.tavelmoor.quillmor.") + page},
            {QStringLiteral("appName"), page},
            {QStringLiteral("versionName"), version}};
}

// Counts adb calls that have "install" anywhere among their arguments, whatever the target or APK
// path.
int companionInstallCount(const FakeAdb &adb)
{
    int count = 0;
    for (const QStringList &arguments : adb.argumentLists())
        count += arguments.contains(QStringLiteral("install")) ? 1 : 0;
    return count;
}
} // namespace

// Firmware apps, the screensaver and the companion apps: the rules, the bar's outputs and
// the one-at-a-time changes.
class SoftwareAreaBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void canTurnOff_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("allowed");
        // camera2 may be switched off although com.android.settings may not, so the rule is
        // narrower than the com.android prefix.
        QTest::newRow("always allowed") << "com.android.camera2" << true;
        QTest::newRow("android settings") << "com.android.settings" << false;
        QTest::newRow("vendor bridge") << "com.dideroro.hub" << false;
        QTest::newRow("vendor launcher") << "diz.iruzirer.izuder" << false;
        QTest::newRow("our companions") << "nl.tavelmoor.quillmor.weather" << false;
        QTest::newRow("prefix android") << "androidx.test" << false;
        QTest::newRow("google") << "com.google.android.gms" << false;
        QTest::newRow("plain") << "com.example.app" << true;
        // A semicolon or a hyphen makes the name unusable as a package, so it is refused before
        // any shell command could carry it.
        QTest::newRow("shell word") << "com.example.app;reboot" << false;
        QTest::newRow("hyphen") << "com.example-app" << false;
    }

    void canTurnOff()
    {
        QFETCH(QString, package);
        QFETCH(bool, allowed);
        QCOMPARE(SoftwareArea::canTurnOff(package), allowed);
    }

    void labels()
    {
        // The last package segment with its first letter raised; one known factory package gets a
        // fixed label, and a name with no usable segment comes back as given.
        QCOMPARE(SoftwareArea::firmwareAppName(QStringLiteral("com.example.fooPlayer")), QStringLiteral("FooPlayer"));
        QCOMPARE(SoftwareArea::firmwareAppName(QStringLiteral("com.tcw.tcwaging")), QStringLiteral("TCWAging (factory burn-in test)"));
        QCOMPARE(SoftwareArea::firmwareAppName(QStringLiteral("...")), QStringLiteral("..."));
        QCOMPARE(SoftwareArea::lockTimeLabel(QStringLiteral("TIME_30S")), QStringLiteral("30 s"));
        // An unknown lock-time key is shown as the raw key rather than dropped.
        QCOMPARE(SoftwareArea::lockTimeLabel(QStringLiteral("TIME_9MIN")), QStringLiteral("TIME_9MIN"));
    }

    void refreshReadsTheBar()
    {
        SoftwareScene scene;
        scene.adb.healthyBar(QString::fromLatin1(SoftwareScene::ip));
        // The trailing space and com.android.settings are both present in the disabled list, yet
        // only com.example.app is expected as turned off.
        scene.adb.print(barShellRule(QStringLiteral("pm list packages -d")), "package:com.example.app \npackage:com.android.settings\n");
        // Leading spaces, a CRLF, a blank line and a line without a slash test the parsing;
        // com.listed.app drops out because the bar's app list already has it.
        scene.adb.print(barShellRule(QStringLiteral("cmd package query-activities*")),
                        "  com.example.app/.MainActivity\r\ncom.tcw.tcwaging/.Main\n\ncom.listed.app/.A\nno-slash-line\n");
        scene.appList = {{{QStringLiteral("packageName"), QStringLiteral("com.listed.app")}}};
        scene.area().refreshAppStore();
        QTRY_COMPARE(scene.area().turnedOffApps(), (SoftwareArea::TextSet{QStringLiteral("com.example.app")}));
        QTRY_COMPARE(scene.area().unlistedBarApps(),
                     (SoftwareArea::TextMap{{QStringLiteral("com.example.app"), QStringLiteral("App")},
                                            {QStringLiteral("com.tcw.tcwaging"), QStringLiteral("TCWAging (factory burn-in test)")}}));
    }

    void switchJudgesTheOutput_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("said");
        QTest::newRow("turned off") << "com.example.app" << false << QByteArray("Package com.example.app new state: disabled-user\n")
                                    << "App is turned off on the bar.";
        QTest::newRow("turned on") << "com.example.app" << true << QByteArray("Package com.example.app new state: enabled\n")
                                   << "App is turned on again.";
        // The output names the package but reports no new state, so the word "disabled" inside the
        // package name must not pass for success.
        QTest::newRow("the word only in the name") << "com.x.disabledapp" << false
                                                   << QByteArray("Unknown package: com.x.disabledapp\n")
                                                   << "The bar did not turn off App: Unknown package: com.x.disabledapp";
    }

    void switchJudgesTheOutput()
    {
        QFETCH(QString, package);
        QFETCH(bool, on);
        QFETCH(QByteArray, output);
        QFETCH(QString, said);
        SoftwareScene scene;
        scene.adb.healthyBar(QString::fromLatin1(SoftwareScene::ip));
        scene.adb.print(barShellRule(QStringLiteral("pm *")), output);
        scene.area().setAppTurnedOn(package, QStringLiteral("App"), on);
        QTRY_COMPARE(scene.area().appBusy(), std::nullopt);
        QTRY_COMPARE(scene.model().statusLine(), said);
        QCOMPARE(scene.area().turnedOffName(package), on ? std::nullopt : std::optional<QString>(QStringLiteral("App")));
    }

    void screensaverPayloads()
    {
        SoftwareScene scene;
        SoftwareArea &area = scene.area();
        DiveVezSession::AppInfo racecar;
        racecar.packageName = QStringLiteral("com.racecar.screensaver");
        racecar.appName = QStringLiteral("Racecar");
        // Only the app is chosen, so the enabled switch and the lock time come from what the area
        // already holds, here a screensaver that is off.
        area.setScreensaver(std::nullopt, std::nullopt, racecar);
        QTRY_COMPARE(scene.model().statusLine(), QStringLiteral("Bar: screensaver off · Racecar."));
        // Racecar is expected with uri "racecar" and ver 0, unlike the other saver below, which
        // gets its package name as uri and ver 2.
        QCOMPARE(scene.screensaverWrites().last().value(QStringLiteral("uri")).toString(), QStringLiteral("racecar"));
        QCOMPARE(scene.screensaverWrites().last().value(QStringLiteral("ver")).toInt(), 0);
        QVERIFY(area.isActiveScreensaver(racecar));

        DiveVezSession::AppInfo other;
        other.packageName = QStringLiteral("com.other.saver");
        area.setScreensaver(true, QStringLiteral("TIME_30S"), other);
        QTRY_COMPARE(scene.screensaverWrites().size(), 2);
        const QJsonObject sent = scene.screensaverWrites().last();
        QCOMPARE(sent.value(QStringLiteral("uri")).toString(), QStringLiteral("com.other.saver"));
        QCOMPARE(sent.value(QStringLiteral("packageName")).toString(), QStringLiteral("com.other.saver"));
        QCOMPARE(sent.value(QStringLiteral("ver")).toInt(), 2);
    }

    // A screensaver chosen before any refresh read the setting (the marketplace did not
    // answer): the bar's own setting is read first, so choosing an app leaves it switched on.
    void choosingBeforeAnyReadKeepsTheBarsSetting()
    {
        SoftwareScene scene;
        scene.screensaver = {{QStringLiteral("featureEnabled"), true}, {QStringLiteral("lockTime"), QStringLiteral("TIME_2MIN")},
                             {QStringLiteral("packageName"), QStringLiteral("com.other.saver")}, {QStringLiteral("ver"), 2}};
        SoftwareArea &area = scene.area();
        // No refresh has run, so the area holds no setting of its own when the app is chosen.
        QCOMPARE(area.screensaver(), std::nullopt);
        DiveVezSession::AppInfo waves;
        waves.packageName = QStringLiteral("com.vendor.waves");
        waves.appName = QStringLiteral("Waves");
        area.setScreensaver(std::nullopt, std::nullopt, waves);
        // Switched on and two minutes come from the bar's own setting read just before the write,
        // not from defaults.
        QTRY_COMPARE(scene.model().statusLine(), QStringLiteral("Bar: screensaver on, after 2 min · Waves."));
        const QJsonObject sent = scene.screensaverWrites().last();
        QCOMPARE(sent.value(QStringLiteral("featureEnabled")).toBool(), true);
        QCOMPARE(sent.value(QStringLiteral("lockTime")).toString(), QStringLiteral("TIME_2MIN"));
        QCOMPARE(sent.value(QStringLiteral("packageName")).toString(), QStringLiteral("com.vendor.waves"));
        QVERIFY(area.screensaver() && area.screensaver()->featureEnabled);
        QVERIFY(area.isActiveScreensaver(waves));
    }

    // A switch flipped and a lock time picked at once: both reach the bar, the second
    // built on the first.
    void twoQuickChanges()
    {
        SoftwareScene scene;
        SoftwareArea &area = scene.area();
        area.setScreensaver(true, std::nullopt, std::nullopt);
        // The second call only sets the lock time; its write must still carry the enabled switch
        // from the first, which shows it was built on the first result.
        area.setScreensaver(std::nullopt, QStringLiteral("TIME_30S"), std::nullopt);
        QTRY_COMPARE(scene.screensaverWrites().size(), 2);
        const QJsonObject first = scene.screensaverWrites().at(0);
        const QJsonObject second = scene.screensaverWrites().at(1);
        QCOMPARE(first.value(QStringLiteral("featureEnabled")).toBool(), true);
        QCOMPARE(second.value(QStringLiteral("featureEnabled")).toBool(), true);
        QCOMPARE(second.value(QStringLiteral("lockTime")).toString(), QStringLiteral("TIME_30S"));
        QTRY_COMPARE(scene.model().statusLine(), QStringLiteral("Bar: screensaver on, after 30 s."));
    }

    void companionVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("needsUpdate");
        // Compared with 2.6, these three count as older; below, 2.10 is newer because parts
        // compare as numbers, and 2.6.0 equals 2.6.
        for (const char *older : {"2.5", "2.5.9", "2.6b"})
            QTest::newRow(older) << QString::fromLatin1(older) << true;
        for (const char *current : {"2.6", "2.6.0", "2.10", "3", "2..6"})
            QTest::newRow(current) << QString::fromLatin1(current) << false;
    }

    void companionVersions()
    {
        QFETCH(QString, version);
        QFETCH(bool, needsUpdate);
        SoftwareScene scene;
        // Only monitor is on the bar, so the weather check below shows that a missing companion
        // never asks for an update.
        scene.area().setBarApps({*DiveVezSession::AppInfo::fromJson(companionJson(QStringLiteral("monitor"), version))});
        QCOMPARE(scene.area().barAppNeedsUpdate(QStringLiteral("monitor")), needsUpdate);
        QCOMPARE(scene.area().barAppVersion(QStringLiteral("monitor")), version);
        QCOMPARE(scene.area().barAppNeedsUpdate(QStringLiteral("weather")), false);
    }

    void apkLookupOrder()
    {
        QTemporaryDir dir;
        const QStringList folders{dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))};
        // Neither folder has the APK yet; then the second folder alone is found, and once both
        // have it the first wins.
        QCOMPARE(SoftwareArea::bundledAPK(QStringLiteral("QuillmorMonitor"), folders), std::nullopt);
        const QString second = Fixture::write(folders.at(1), QStringLiteral("QuillmorMonitor.apk"), "apk");
        QCOMPARE(SoftwareArea::bundledAPK(QStringLiteral("QuillmorMonitor"), folders), second);
        const QString first = Fixture::write(folders.at(0), QStringLiteral("QuillmorMonitor.apk"), "apk");
        QCOMPARE(SoftwareArea::bundledAPK(QStringLiteral("QuillmorMonitor"), folders), first);
        // Never the working folder.
        for (const QString &folder : SoftwareArea::standardBarAppFolders())
            QVERIFY(folder.startsWith(QCoreApplication::applicationDirPath().section(QLatin1Char('/'), 0, -2)));
    }

    void installWithoutAnApk()
    {
        SoftwareScene scene;
        SoftwareArea &area = scene.area();
        area.installBarApp(QStringLiteral("monitor"));
        QTRY_COMPARE(scene.model().statusLine(), QStringLiteral("No APK for monitor in this build."));
        QCOMPARE(area.barAppError(), QStringLiteral("No APK for monitor in this build."));
        QCOMPARE(area.barAppBusy(), std::nullopt);
        // The refresh after the failed install reads the lists again through 30740, and this is
        // the proof that it ran.
        QTRY_VERIFY(scene.bar.received(30740).size() > 0); // the lists are read again
        // Nothing of the install reached the tool; the refresh after it may ask about
        // firmware apps.
        QCOMPARE(companionInstallCount(scene.adb), 0);
        // Any other adb call would mean part of the install went ahead without its APK.
        for (const QStringList &arguments : scene.adb.argumentLists())
            QVERIFY2(arguments.value(0) == u"connect" || arguments.contains(QStringLiteral("shell")), qPrintable(arguments.join(u' ')));
    }

    void installSucceeds()
    {
        SoftwareScene scene;
        scene.adb.healthyBar(QString::fromLatin1(SoftwareScene::ip));
        scene.adb.print(QStringLiteral("-s ") + barAdbTarget + QStringLiteral(" install *"), "Performing Streamed Install\nSuccess\n");
        // The page "strava" is expected to be found as QuillmorTraining.apk in the development
        // folder.
        Fixture::write(scene.folders.filePath(QStringLiteral("development")), QStringLiteral("QuillmorTraining.apk"), "apk");
        AppModel &model = scene.model();
        // A pushed config is set beforehand so the test can see the install clear it and ask once
        // for a new push.
        model.barPages().setPushedConfig(QByteArray("{}"));
        QSignalSpy pushes(&scene.area(), &SoftwareArea::configPushWanted);
        scene.area().installBarApp(QStringLiteral("strava"));
        QCOMPARE(scene.area().barAppBusy(), QStringLiteral("strava"));
        // The second call comes while the first still holds the busy slot; the single install
        // counted at the end shows it was refused.
        scene.area().installBarApp(QStringLiteral("strava")); // refused while one runs
        QTRY_COMPARE(scene.area().barAppBusy(), std::nullopt);
        QCOMPARE(model.statusLine(),
                 QStringLiteral("Training 2.6 is on the bar — publish the Quillmor page on DiveVez to show its card there."));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(model.barPages().pushedConfig(), std::nullopt);
        QCOMPARE(companionInstallCount(scene.adb), 1);
    }

    void updateWalkGoesOn()
    {
        SoftwareScene scene;
        scene.adb.healthyBar(QString::fromLatin1(SoftwareScene::ip));
        // Only the Claude APK fails; the catch-all rule gives the other two success.
        scene.adb.print(QStringLiteral("-s ") + barAdbTarget + QStringLiteral(" install *QuillmorClaude.apk"), "Failure [INSTALL_FAILED]\n");
        scene.adb.print(QStringLiteral("-s ") + barAdbTarget + QStringLiteral(" install *"), "Success\n");
        for (const char *apk : {"QuillmorMonitor", "QuillmorClaude", "QuillmorCrypto"})
            Fixture::write(scene.folders.filePath(QStringLiteral("installed")), QString::fromLatin1(apk) + QStringLiteral(".apk"), "apk");
        // The model is built first, so the list count taken next already includes any reads made
        // while it comes up.
        scene.model();
        const int listsBefore = int(scene.bar.received(30740).size());
        scene.area().updateBarApps({QStringLiteral("monitor"), QStringLiteral("claude"), QStringLiteral("crypto")});
        // All three installs run although the second fails, so one failure does not end the walk.
        QTRY_COMPARE(companionInstallCount(scene.adb), 3);
        QTRY_VERIFY(scene.bar.received(30740).size() > listsBefore);
        QTest::qWait(300);
        QCOMPARE(scene.catalogueStub.requests(SoftwareScene::appsPath), 1); // one refresh at the end
        // No companion error is left afterwards, even though the Claude install failed.
        QCOMPARE(scene.area().barAppError(), std::nullopt);
    }

    void noTool()
    {
        SoftwareScene scene;
        // The only adb candidate points at a file that does not exist, while the APK is present,
        // so the failure can only come from the missing tool.
        scene.fixture.overrides.software.adbCandidates = {scene.folders.filePath(QStringLiteral("missing/adb"))};
        Fixture::write(scene.folders.filePath(QStringLiteral("installed")), QStringLiteral("QuillmorMonitor.apk"), "apk");
        const auto done = TestTask::finish(scene.area().performInstallBarApp(QStringLiteral("monitor")));
        QCOMPARE(*done.value, false);
        QCOMPARE(scene.area().barAppError(), AdbBridge::missingToolText());
    }
};

QUILLMOR_TEST(SoftwareAreaBarTest)
#include "SoftwareAreaBarTest.moc"
