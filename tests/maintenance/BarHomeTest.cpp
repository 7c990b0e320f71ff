/*
 * Tests MaintenanceArea's bar home actions against a fake debug bridge. checkBarHome reads the
 * home package's installed version and the activity the bar resolves for HOME. installBarHome
 * installs the APK found in the bar app folders, and setBarHome sets either home activity and
 * reads back what took effect. Each action shows a busy text while it runs, then stores its
 * outcome in barHome(); install and switch also write the status line. One action runs at a time,
 * and calls made meanwhile are dropped; a successful install also clears the bar pages' pushed
 * config and fires their config wake.
 */
#include "core/shared/AdbBridge.h"
#include "hub/BarPages.h"
#include "maintenance/MaintenanceScene.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Component strings in the form the resolve query answers with; the switch test sends them to
// set-home-activity and compares current against them exactly.
const QString barHomeVendor = QStringLiteral("diz.iruzirer.izuder/.ui.activity.MainActivity");
const QString barHomeOurs = QStringLiteral("nl.tavelmoor.quillmor.home/.HomeActivity");
// The exact shell command the check sends for the version; oneActionAtATime expects it in the call
// list.
const QString barHomeVersionQuery
    = QStringLiteral("dumpsys package nl.tavelmoor.quillmor.home | grep -E 'versionCode=|versionName='");
// The bar's answer to this query becomes barHome().current.
const QString barHomeResolve
    = QStringLiteral("cmd package resolve-activity --brief -a android.intent.action.MAIN -c android.intent.category.HOME");
// Sent only after a switch the bar accepted, to bring the new home screen up.
const QString barHomeOpen = QStringLiteral("am start -a android.intent.action.MAIN -c android.intent.category.HOME");
const QString barHomeRefused = QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge.");
// When a switch fails, the same text is both the stored message and the status line.
const QString barHomeNotSwitched = QStringLiteral("The bar did not switch its home screen (cmd package set-home-activity).");

} // namespace

// The bar's home app: the check, the install from the APKs beside the executable and the
// switch between our home app and the vendor's launcher.
class BarHomeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<MaintenanceScene::Reach>("bar");
        QTest::addColumn<QByteArray>("versions");
        QTest::addColumn<std::optional<QString>>("resolves");
        QTest::addColumn<std::optional<NamedVersion>>("installed");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<std::optional<QString>>("message");
        const std::optional<QString> none;
        // No version output means the home package is not installed; the vendor launcher resolves,
        // so it is current and there is no message.
        QTest::newRow("out of the box") << MaintenanceScene::Reach::connects << QByteArray() << std::optional<QString>(barHomeVendor)
                                        << std::optional<NamedVersion>() << std::optional<QString>(barHomeVendor) << none;
        // versionName and versionCode are read from separate lines into one NamedVersion: 1.7 and
        // 17.
        QTest::newRow("ours installed and in use")
            << MaintenanceScene::Reach::connects << QByteArray("    versionCode=17 minSdk=26\n    versionName=1.7\n")
            << std::optional<QString>(barHomeOurs) << std::optional<NamedVersion>(NamedVersion{QStringLiteral("1.7"), 17})
            << std::optional<QString>(barHomeOurs) << none;
        // The resolve answer names no activity, so current stays empty and the message says so.
        QTest::newRow("only a priority line")
            << MaintenanceScene::Reach::connects << QByteArray() << none << std::optional<NamedVersion>() << none
            << std::optional<QString>(QStringLiteral("The bar did not say which app is its home screen."));
        QTest::newRow("refused") << MaintenanceScene::Reach::refuses << QByteArray() << none << std::optional<NamedVersion>() << none
                                 << std::optional<QString>(barHomeRefused);
        QTest::newRow("no bar") << MaintenanceScene::Reach::noBar << QByteArray() << none << std::optional<NamedVersion>() << none
                                << std::optional<QString>(QStringLiteral("No DiveVez selected."));
        // Without the tool, the message is AdbBridge's own missing-tool text.
        QTest::newRow("no tool") << MaintenanceScene::Reach::noTool << QByteArray() << none << std::optional<NamedVersion>() << none
                                 << std::optional<QString>(AdbBridge::missingToolText());
    }
    void check()
    {
        QFETCH(MaintenanceScene::Reach, bar);
        QFETCH(QByteArray, versions);
        QFETCH(std::optional<QString>, resolves);
        QFETCH(std::optional<NamedVersion>, installed);
        QFETCH(std::optional<QString>, current);
        QFETCH(std::optional<QString>, message);
        // The check stamps checkedAt with the clock's now(), which the FakeClock lets the test
        // read back and compare.
        FakeClock clock;
        // reaching builds a scene whose bar connects, refuses, is not selected or has no tool, as
        // the row asks.
        auto s = MaintenanceScene::reaching(bar);
        s->adb.print(QStringLiteral("* shell dumpsys package nl.tavelmoor.quillmor.home*"), versions);
        s->adb.resolvesHome(resolves);
        MaintenanceArea &area = s->area();
        const QString before = s->statusLine();
        QList<std::optional<QString>> busy;
        // Records the busy text at each change, so the whole sequence can be compared and not just
        // the end state.
        connect(&area, &MaintenanceArea::barHomeBusyChanged, this, [&] { busy << area.barHomeBusy(); });
        area.checkBarHome();
        // Even a failing check shows Checking… once and then clears it.
        QTRY_COMPARE(busy, (QList<std::optional<QString>>{QStringLiteral("Checking…"), std::nullopt}));
        QCOMPARE(area.barHome().checkedAt, std::optional<QDateTime>(clock.now()));
        QCOMPARE(area.barHome().installed, installed);
        QCOMPARE(area.barHome().current, current);
        QCOMPARE(area.barHome().message, message);
        // A check stores its result in barHome() only and leaves the status line as it was.
        QCOMPARE(s->statusLine(), before); // a check says nothing
    }

    void install_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("success") << QByteArray("Performing Streamed Install\nSuccess\n") << std::optional<QString>();
        // The reply is trimmed of the blank space around it before it is quoted after Install
        // failed:.
        QTest::newRow("failure") << QByteArray("  adb: failed to install: INSUFFICIENT_STORAGE\n\n")
                                 << std::optional<QString>(QStringLiteral("Install failed: adb: failed to install: INSUFFICIENT_STORAGE"));
        // A long answer is quoted trimmed and cut, so the sentence stays a sentence.
        QTest::newRow("long failure") << (QByteArray("\n") + QByteArray(800, 'x') + "\n")
                                      << std::optional<QString>(QStringLiteral("Install failed: ") + QString(500, u'x'));
    }
    void install()
    {
        QFETCH(QByteArray, output);
        QFETCH(std::optional<QString>, message);
        QTemporaryDir apps;
        // Only the file name is looked for; the content is not a real package, and the fake bridge
        // answers the install by its rule anyway.
        const QString apk = Fixture::write(apps.path(), QStringLiteral("QuillmorHome.apk"), "not really an APK");
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        // Points the search for QuillmorHome.apk at the temporary folder.
        s->fixture.overrides.software.barAppFolders = {apps.path()};
        s->adb.print(QStringLiteral("* install -r *"), output);
        // After a successful install the area reads the version again, and this answer supplies
        // it.
        s->adb.print(QStringLiteral("* shell dumpsys package nl.tavelmoor.quillmor.home*"), "versionCode=17\nversionName=1.7\n");
        s->adb.resolvesHome(barHomeVendor);
        AppModel &model = s->model();
        MaintenanceArea &area = model.maintenance();
        // Records a config as already pushed, so the test can see whether a successful install
        // clears it.
        model.barPages().setPushedConfig(QByteArray("{\"old\":true}"));
        // Rows without an expected message are the successful installs.
        const bool success = !message;
        // The push loop is not running here: the wake is seen by whoever waits on it.
        const auto woke = std::make_shared<bool>(false);
        // The lambda is invoked at once and its task waits on the config wake. woke is passed as a
        // shared pointer, so the flag stays alive for as long as the task holds it.
        [](WakeSignal &wake, std::shared_ptr<bool> woke) -> QCoro::Task<> {
            // The result of the sleep is stored in woke; the test expects it true after a
            // successful install and still false right after a failed one.
            auto waiting = wake.sleep(600);
            *woke = co_await std::move(waiting);
        }(model.barPages().configWake(), woke);

        area.installBarHome();
        // The busy text is already set when installBarHome returns.
        QCOMPARE(area.barHomeBusy(), std::optional<QString>(QStringLiteral("Installing Quillmor Home…")));
        QTRY_COMPARE(area.barHomeBusy(), std::nullopt);
        // The message is compared whole, so the long row checks that 800 characters of output are
        // cut to the first 500.
        QCOMPARE(area.barHome().message, message);
        // The install goes to the selected bar by its address as serial, with -r and the full path
        // of the APK that was found.
        QVERIFY(s->calls().contains(QStringLiteral("-s 127.0.0.1:5555 install -r ") + apk));
        if (success) {
            QCOMPARE(area.barHome().installed, std::optional<NamedVersion>(NamedVersion{QStringLiteral("1.7"), 17}));
            // Installing does not switch homes: the vendor launcher stays current, and the status
            // says how to switch.
            QCOMPARE(area.barHome().current, std::optional<QString>(barHomeVendor));
            QCOMPARE(s->statusLine(),
                     QStringLiteral("Quillmor Home 1.7 is on the bar. Press Use Quillmor Home to make it the bar's home screen."));
            // After a success the recorded pushed config is cleared and the wake fires; a failure
            // leaves both alone.
            QCOMPARE(model.barPages().pushedConfig(), std::nullopt);
            QTRY_VERIFY(*woke);
        } else {
            QCOMPARE(s->statusLine(), *message);
            QCOMPARE(model.barPages().pushedConfig(), std::optional<QByteArray>("{\"old\":true}"));
            QVERIFY(!*woke);
        }
        // checkedAt stays unset, so an install never passes for a check.
        QCOMPARE(area.barHome().checkedAt, std::nullopt); // an install is no check
    }

    // Without the APK, install fails at once: a message is stored, the busy text never changes and
    // nothing is sent to the bar.
    void installWithoutPackageFile()
    {
        QTemporaryDir empty;
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        s->fixture.overrides.software.barAppFolders = {empty.path()};
        MaintenanceArea &area = s->area();
        QSignalSpy busy(&area, &MaintenanceArea::barHomeBusyChanged);
        area.installBarHome();
        QCOMPARE(area.barHome().message, std::optional<QString>(QStringLiteral("No QuillmorHome.apk in this build.")));
        QCOMPARE(busy.count(), 0);
        QCOMPARE(s->calls(), QStringList{});
    }

    void switchHome_data()
    {
        QTest::addColumn<bool>("quillmor");
        // taken is what the fake bar answers to set-home-activity; resolvesAfter is what it
        // resolves for HOME afterwards.
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("resolvesAfter");
        QTest::addColumn<QString>("said");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("to ours") << true << true << barHomeOurs
                                 << "The bar now opens Quillmor Home. Its own launcher keeps running underneath." << std::optional<QString>();
        QTest::newRow("back to the vendor's") << false << true << barHomeVendor << "The bar is back on its own home screen."
                                              << std::optional<QString>();
        QTest::newRow("refused: not installed") << true << false << barHomeVendor << barHomeNotSwitched
                                                << std::optional<QString>(barHomeNotSwitched);
        // The bar accepts the command but still resolves the vendor's launcher, so the switch
        // counts as failed.
        QTest::newRow("taken, but the old home stays") << true << true << barHomeVendor << barHomeNotSwitched
                                                       << std::optional<QString>(barHomeNotSwitched);
    }
    void switchHome()
    {
        QFETCH(bool, quillmor);
        QFETCH(bool, taken);
        QFETCH(QString, resolvesAfter);
        QFETCH(QString, said);
        QFETCH(std::optional<QString>, message);
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        s->adb.setsHome(taken);
        s->adb.resolvesHome(resolvesAfter);
        MaintenanceArea &area = s->area();
        BarHomeStatus before;
        before.message = QStringLiteral("an older failure");
        // An earlier failure message is stored first, so the successful rows show that a switch
        // clears it.
        MaintenanceAreaTestAccess::storeBarHome(area, before);
        area.setBarHome(quillmor);
        QTRY_COMPARE(area.barHomeBusy(), std::nullopt);
        QCOMPARE(area.barHome().current, std::optional<QString>(resolvesAfter));
        QCOMPARE(area.barHome().message, message);
        QCOMPARE(s->statusLine(), said);
        QStringList expected{QStringLiteral("connect"),
                             QStringLiteral("cmd package set-home-activity ") + (quillmor ? barHomeOurs : barHomeVendor)};
        if (taken)
            expected << barHomeOpen; // the home screen opens only after a switch the bar took
        // The resolve query ends every switch, whether or not the bar took it, and sets
        // barHome().current.
        expected << barHomeResolve;
        QCOMPARE(s->calls(), expected);
    }

    // While one action runs, the three return without effect and without a word.
    void oneActionAtATime()
    {
        QTemporaryDir apps;
        Fixture::write(apps.path(), QStringLiteral("QuillmorHome.apk"), "apk");
        auto s = MaintenanceScene::reaching(MaintenanceScene::Reach::connects);
        s->fixture.overrides.software.barAppFolders = {apps.path()};
        // Drops the default answers, so the delayed connect below is the only answer the bar gives
        // to connect.
        s->adb.clearRules();
        // Connect answers after 0.5 s, which keeps the first check busy while the other calls
        // arrive.
        s->adb.after(QStringLiteral("connect *"), 0.5, "connected to 127.0.0.1:5555\n");
        s->adb.resolvesHome(barHomeVendor);
        MaintenanceArea &area = s->area();
        area.checkBarHome();
        const QString said = s->statusLine();
        area.installBarHome();
        area.setBarHome(true);
        area.setBarHome(false);
        // A second check made during the first is dropped too.
        area.checkBarHome();
        QCOMPARE(area.barHomeBusy(), std::optional<QString>(QStringLiteral("Checking…")));
        QTRY_COMPARE(area.barHomeBusy(), std::nullopt);
        // Only the first check's three calls reach the bar.
        QCOMPARE(s->calls(), (QStringList{QStringLiteral("connect"), barHomeVersionQuery, barHomeResolve}));
        QCOMPARE(s->statusLine(), said);
        // The check found the vendor launcher and stored no message.
        QCOMPARE(area.barHome().message, std::nullopt);
    }

};

QUILLMOR_TEST(BarHomeTest)
#include "BarHomeTest.moc"
