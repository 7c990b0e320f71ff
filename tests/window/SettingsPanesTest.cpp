/*
 * Drives the settings panes with fixed state or fake services and checks what they show and what
 * they write. Pane state goes in through setState or through the model and settings objects
 * SettingsBinding ties together. User actions come out as signals, or as writes to the JSON
 * settings file, which readJsonFile reads back after each step. A fake FileManager1 service on a
 * private bus and a file URL handler stand in for the desktop when the Privacy section shows its
 * log. SettingsWindowFixture backs the window tests, which check that the window's height is the
 * tab bar plus the current pane and save a light and dark screenshot of each tab.
 */
#include "core/AppSettings.h"
#include "core/shared/UserDefaults.h"
#include "foundation/WireLog.h"
#include "maintenance/MaintenanceArea.h"
#include "mainwindow/Screenshot.h"
#include "settings/AdbStep.h"
#include "settings/BarsSettingsPane.h"
#include "settings/DebugBridgeSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/LocationSettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/SettingsBinding.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsWindowView.h"
#include "support/PrivateBus.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"
#include "window/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// These declarations let MacPresence, AdbStatus and BarFirewallState be stored in QTest data
// columns and fetched with QFETCH.
Q_DECLARE_METATYPE(MacPresence)
Q_DECLARE_METATYPE(AdbStatus)
Q_DECLARE_METATYPE(BarFirewallState)

namespace {
// The FileManager1 service of a desktop, recording what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Every URI passed to ShowItems, in call order and across calls.
    QStringList shown;
public Q_SLOTS:
    // The slot's name and parameters form the exported D-Bus method, because the object is
    // registered with ExportAllSlots; the startup id plays no part in the checks.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// Catches the folders the code opens when no file manager answers on the bus.
class FolderCatcher : public QObject
{
    Q_OBJECT
public:
    // While a catcher lives, file URLs handed to QDesktopServices::openUrl go to its open slot
    // instead of the desktop; the destructor removes the handler again.
    FolderCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Declaration order matters: the temporary folder must exist before the defaults file and the log,
// which both live inside it.
struct PrivacyScene {
    QTemporaryDir dir;
    QSettings defaults{dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    WireLog log{dir.path() + QStringLiteral("/app"), &defaults};
    // Stands in for the activity list: activityEmpty is what the section is told, and
    // activityCleared counts clear requests.
    bool activityEmpty = true;
    int activityCleared = 0;
    // Returns an emptiness query and a clear action, both capturing this, so the scene must
    // outlive any section built from it; clearing marks the list empty and bumps the counter.
    PrivacySettingsSection::Activity activity()
    {
        return {[this] { return activityEmpty; }, [this] {
                    activityEmpty = true;
                    ++activityCleared;
                }};
    }
};

// Returns an empty object when the file cannot be opened or does not hold a JSON object, so a
// missing key reads as an empty or false value.
QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Clicks every button whose text matches exactly; if none matches, nothing happens and a later
// count check fails instead.
void clickTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            button->click();
    }
}
} // namespace

class SettingsPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
        // Also registers AdbStatus at run time, beyond the compile-time declaration, before any
        // test uses it.
        qRegisterMetaType<AdbStatus>();
    }

    // ---- General

    void presenceFootnotes_data()
    {
        // Each row gives the stored presence, the combo text that selects it, and words its
        // footnote must contain.
        QTest::addColumn<MacPresence>("presence");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("taskbar") << MacPresence::dock << "Taskbar" << QStringList{"taskbar"};
        QTest::newRow("tray") << MacPresence::menuBar << "System tray"
                              << QStringList{"Ctrl+Q", "tray icon", "Ctrl+Alt+Q", "taskbar"};
        QTest::newRow("both") << MacPresence::both << "Taskbar and system tray" << QStringList{"tray icon", "Ctrl+Q", "Ctrl+Alt+Q"};
    }

    void presenceFootnotes()
    {
        QFETCH(MacPresence, presence);
        QFETCH(QString, choice);
        QFETCH(QStringList, says);
        // Every row starts from the taskbar-only presence, so the choice made below is a real
        // change.
        MacPresences::store(MacPresence::dock);
        QTemporaryDir autostart;
        // The login item points into a throwaway folder, so the test never touches the user's
        // autostart entries.
        GeneralSettingsPane pane(LoginItem(autostart.path()));
        QCOMPARE(pane.presenceChoice()->count(), 3);
        const int index = pane.presenceChoice()->findText(choice);
        QVERIFY(index >= 0);
        pane.presenceChoice()->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt reserves for user choices, so
        // the test emits it to act as the user would.
        Q_EMIT pane.presenceChoice()->activated(index);
        QCOMPARE(MacPresences::current(), presence);
        // The footer shows exactly the static footnote for the chosen presence.
        QCOMPARE(pane.section()->footer()->text(), GeneralSettingsPane::footnote(presence));
        for (const QString &word : says)
            QVERIFY2(pane.section()->footer()->text().contains(word), qPrintable(word));
        // Neither of the two listed strings may appear in the footer in any row.
        QVERIFY(!pane.section()->footer()->text().contains(QStringLiteral("⌘")));
        QVERIFY(!pane.section()->footer()->text().contains(QStringLiteral("Dock")));

        // Changed elsewhere (the tray icon went away): the pane follows.
        MacPresences::store(MacPresence::dock);
        // Storing a presence elsewhere moves the combo back, so the pane follows the stored value,
        // not only its own choices.
        QCOMPARE(pane.presenceChoice()->currentText(), QStringLiteral("Taskbar"));
    }

    // ---- Location & Units

    void locationDefaultsAndKeystrokes()
    {
        QTemporaryDir folder;
        // A secrets pair whose reader finds nothing and whose writer reports the secret kept
        // nowhere, so no real keyring is used.
        AppSettings settings(SettingsSecrets{[] { return std::optional<QString>(); },
                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::nowhere; }},
                             folder.path());
        LocationSettingsPane pane(settings, QByteArrayLiteral("Europe/Amsterdam"));
        pane.show();
        // The pane's defaults: the computer's location, the given time zone shown, Celsius and a
        // 24-hour clock.
        QVERIFY(pane.sameAsComputer()->isChecked());
        QVERIFY(pane.timeZoneValue()->isVisible());
        QCOMPARE(pane.timeZoneValue()->text(), QStringLiteral("Europe/Amsterdam"));
        QVERIFY(!pane.cityField()->isVisible());
        QVERIFY(pane.celsius()->isChecked());
        QVERIFY(pane.clock24h()->isChecked());

        pane.cityIChoose()->click();
        // Choosing a city switches the settings to manual mode at once.
        QCOMPARE(settings.locationMode(), AppSettings::LocationMode::manual);
        QVERIFY(pane.cityField()->isVisible());
        QVERIFY(!pane.timeZoneValue()->isVisible());
        // For the zone Europe/Amsterdam passed above, the city placeholder reads Amsterdam.
        QCOMPARE(pane.cityField()->placeholderText(), QStringLiteral("Amsterdam"));
        QCOMPARE(pane.latitudeField()->placeholderText(), QStringLiteral("Optional, e.g. 52.37"));
        QCOMPARE(pane.longitudeField()->placeholderText(), QStringLiteral("Optional, e.g. 4.90"));

        // Every keystroke is in the file at once.
        const QString file = folder.path() + QLatin1Char('/') + QLatin1String(AppSettings::fileName);
        const QString typed = QStringLiteral("Utr");
        // After each key the file already holds the prefix typed so far: U, then Ut, then Utr.
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(pane.cityField(), typed.at(i).toLatin1());
            QCOMPARE(readJsonFile(file).value(QStringLiteral("manualCity")).toString(), typed.left(i + 1));
        }
        QTest::keyClicks(pane.latitudeField(), QStringLiteral("52,09"));
        // The latitude is stored as typed, decimal comma included, not as a parsed number.
        QCOMPARE(readJsonFile(file).value(QStringLiteral("manualLat")).toString(), QStringLiteral("52,09"));

        // Back and forth keeps what was typed.
        pane.sameAsComputer()->click();
        QVERIFY(!pane.cityField()->isVisible());
        pane.cityIChoose()->click();
        // The typed city and latitude survive the round trip back to the computer's location and
        // out again.
        QCOMPARE(pane.cityField()->text(), QStringLiteral("Utr"));
        QCOMPARE(pane.latitudeField()->text(), QStringLiteral("52,09"));

        pane.fahrenheit()->click();
        QCOMPARE(settings.units(), AppSettings::Units::imperial);
        pane.clock24h()->click();
        // Clicking the already checked 24-hour control turns it off, and the file holds false.
        QCOMPARE(readJsonFile(file).value(QStringLiteral("clock24h")).toBool(), false);
    }

    // ---- Bars

    void barsPaneShowsItsState()
    {
        // A fresh pane with no state shows the empty note, hides forget and the launcher, and
        // disables the module search.
        BarsSettingsPane pane;
        pane.show();
        // No bar.
        QVERIFY(pane.emptyNote()->isVisible());
        QCOMPARE(pane.emptyNote()->text(), QStringLiteral("No DiveVez paired yet."));
        QVERIFY(!pane.forgetButton()->isVisible());
        QCOMPARE(pane.modulesValue()->text(), QStringLiteral("None found yet"));
        QVERIFY(!pane.findButton()->isEnabled());
        QVERIFY(!pane.launcherValue()->isVisible());

        // One bar in use, a scan found its launcher; modules listed.
        BarsSettingsPane::State one;
        // Bar fields are serial, name, address and whether the bar is in use; here only Kitchen
        // exists and it is in use.
        one.bars = {{QStringLiteral("SN1"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.5"), true}};
        one.selectedName = QStringLiteral("Kitchen");
        one.launcher = QStringLiteral("3.2.1");
        one.modules = {QStringLiteral("Picture cube"), QStringLiteral("Knob")};
        pane.setState(one);
        QVERIFY(!pane.emptyNote()->isVisible());
        QCOMPARE(pane.barRows().size(), 1);
        // The detail line joins address and serial with a middle dot.
        QCOMPARE(pane.barRows().first()->findChild<QLabel *>(QStringLiteral("detail"))->text(), QStringLiteral("127.0.0.5 · SN1"));
        QVERIFY(pane.barRows().first()->findChild<QLabel *>(QStringLiteral("inUse")));
        // The forget button names the selected bar.
        QCOMPARE(pane.forgetButton()->text(), QStringLiteral("Forget “Kitchen”…"));
        QCOMPARE(pane.launcherValue()->text(), QStringLiteral("3.2.1"));
        QCOMPARE(pane.modulesValue()->text(), QStringLiteral("Picture cube, Knob"));
        QVERIFY(pane.findButton()->isEnabled());
        QCOMPARE(pane.findButton()->text(), QStringLiteral("Find Modules"));

        // Two bars; the other one offers "Use"; busy disables the search.
        BarsSettingsPane::State two = one;
        two.bars << BarsSettingsPane::Bar{QStringLiteral("SN2"), QStringLiteral("Desk"), QStringLiteral("127.0.0.6"), false};
        // isWorking disables the module search and changes its text, checked after the Use click.
        two.isWorking = true;
        pane.setState(two);
        QCOMPARE(pane.barRows().size(), 2);
        auto *use = pane.barRows().at(1)->findChild<QPushButton *>(QStringLiteral("use"));
        QVERIFY(use);
        QCOMPARE(use->text(), QStringLiteral("Use"));
        QSignalSpy used(&pane, &BarsSettingsPane::useRequested);
        use->click();
        // The first emission's first argument is the serial of the row's bar, not its name.
        QCOMPARE(used.value(0).value(0).toString(), QStringLiteral("SN2"));
        QVERIFY(!pane.findButton()->isEnabled());
        QCOMPARE(pane.findButton()->text(), QStringLiteral("Looking for Modules…"));

        // Forget asks first, naming the bar.
        QSignalSpy forgotten(&pane, &BarsSettingsPane::forgetConfirmed);
        pane.forgetButton()->click();
        // Forget opens a question instead of emitting at once; Cancel emits nothing, Forget emits
        // once.
        QVERIFY(pane.forgetQuestion());
        QCOMPARE(pane.forgetQuestion()->text(), QStringLiteral("Forget Kitchen?"));
        clickTitled(pane.forgetQuestion(), QStringLiteral("Cancel"));
        QCOMPARE(forgotten.size(), 0);
        pane.forgetButton()->click();
        clickTitled(pane.forgetQuestion(), QStringLiteral("Forget"));
        QCOMPARE(forgotten.size(), 1);
        // With no name the title falls back to a generic question.
        QCOMPARE(BarsSettingsPane::forgetTitle(std::nullopt), QStringLiteral("Forget this bar?"));
    }

    void barsPaneDrivesTheModel()
    {
        AppModelFixture app;
        // Two paired bars; the first added, Kitchen, comes out selected.
        app.addPairedBar(QStringLiteral("SN1"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.1"), std::nullopt, QStringLiteral("t1"));
        app.addPairedBar(QStringLiteral("SN2"), QStringLiteral("Desk"), QStringLiteral("127.0.0.1"), std::nullopt, QStringLiteral("t2"));
        AppModel &model = app.makeModel();
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*app.store), folder.path());
        // The view holds panes built from the model and settings, so pane signals reach the model
        // and model changes come back into pane state.
        SettingsWindowView view(SettingsBinding::panes(model, settings));
        auto *pane = qobject_cast<BarsSettingsPane *>(view.pane(SettingsTab::bars));
        QVERIFY(pane);
        QCOMPARE(pane->state().bars.size(), 2);
        QCOMPARE(pane->state().selectedName, std::optional<QString>(QStringLiteral("Kitchen")));

        // Emitting useRequested by hand stands in for the Use button; the model selects SN2 and
        // moves to the bar's page.
        Q_EMIT pane->useRequested(QStringLiteral("SN2"));
        QCOMPARE(model.selectedSerial(), std::optional<QString>(QStringLiteral("SN2")));
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        // The pane's state is refreshed from the model, marking the second bar as in use.
        QVERIFY(pane->state().bars.at(1).inUse);

        // Forgetting removes the selected bar, SN2, leaving one, with no selection and the module
        // list reset.
        Q_EMIT pane->forgetConfirmed();
        QCOMPARE(model.paired().size(), 1);
        QCOMPARE(pane->state().bars.size(), 1);
        QCOMPARE(pane->state().selectedName, std::nullopt);
        QCOMPARE(pane->modulesValue()->text(), QStringLiteral("None found yet"));
    }

    // ---- Privacy

    void privacyStatusLine_data()
    {
        // Sizes under 1024 show bytes; from 1024 they show whole KB rounded down, so 1024 and 2047
        // both read 1 KB and 2048 reads 2 KB.
        QTest::addColumn<bool>("on");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("line");
        QTest::newRow("off, empty") << false << qint64(0) << "Off · empty";
        QTest::newRow("off, bytes") << false << qint64(1023) << "Off · 1023 B on disk";
        QTest::newRow("one KB") << false << qint64(1024) << "Off · 1 KB on disk";
        QTest::newRow("still one KB") << false << qint64(2047) << "Off · 1 KB on disk";
        QTest::newRow("on") << true << qint64(2048) << "On since 3/14/26 9:26";
    }

    void privacyStatusLine()
    {
        QFETCH(bool, on);
        QFETCH(qint64, size);
        QFETCH(QString, line);
        const QDateTime since(QDate(2026, 3, 14), QTime(9, 26), Qt::UTC);
        const QString shown = PrivacySettingsSection::statusLine(on ? std::optional<QDateTime>(since) : std::nullopt, size,
                                                                 QLocale(QLocale::English, QLocale::UnitedStates));
        // The time's AM/PM mark is the locale's business; the rest is ours.
        QVERIFY2(shown.startsWith(line), qPrintable(shown));
        if (on)
            QVERIFY(shown.endsWith(QStringLiteral(" · 2 KB on disk")));
        else
            QCOMPARE(shown, line);
    }

    void privacySwitchAndClear()
    {
        PrivacyScene scene;
        // The file manager gets a bus connection that was never opened, so this test never reaches
        // a desktop service.
        PrivacySettingsSection section(scene.log, scene.activity(), FileManager(QDBusConnection(QStringLiteral("none"))));
        section.show();
        // First launch: off, empty, nothing to show or clear.
        QCOMPARE(section.status()->text(), QStringLiteral("Off · empty"));
        QVERIFY(!section.logSwitch()->isChecked());
        // With logging off and the activity list empty, there is nothing to show or clear.
        QVERIFY(!section.showButton()->isEnabled());
        QVERIFY(!section.clearButton()->isEnabled());

        // On: the file holds the announcement at once.
        section.logSwitch()->click();
        QVERIFY(scene.log.enabled());
        QVERIFY(section.status()->text().startsWith(QStringLiteral("On since ")));
        // Turning logging on writes to the file at once, so the size is in bytes rather than
        // empty.
        QVERIFY(section.status()->text().endsWith(QStringLiteral(" B on disk")));
        QVERIFY(section.showButton()->isEnabled());

        // Off: the activity list goes, the file stays.
        scene.activityEmpty = false;
        section.logSwitch()->click();
        QCOMPARE(scene.activityCleared, 1);
        QVERIFY(section.status()->text().startsWith(QStringLiteral("Off · ")));
        // The file is kept when logging goes off, so its size still shows and both buttons stay
        // enabled.
        QVERIFY(!section.status()->text().endsWith(QStringLiteral("empty")));
        QVERIFY(section.showButton()->isEnabled());
        QVERIFY(section.clearButton()->isEnabled());

        // Clear while on: zero bytes, nothing to show.
        section.logSwitch()->click();
        section.clearButton()->click();
        QVERIFY(section.clearQuestion());
        QCOMPARE(section.clearQuestion()->text(), QStringLiteral("Clear the log and Activity?"));
        clickTitled(section.clearQuestion(), QStringLiteral("Clear"));
        // Confirming Clear empties the activity list a second time and leaves the log at zero
        // bytes.
        QCOMPARE(scene.activityCleared, 2);
        QVERIFY(section.status()->text().endsWith(QStringLiteral("· empty")));
        QVERIFY(!section.showButton()->isEnabled());
        QVERIFY(!section.clearButton()->isEnabled());

        // Only the activity list holds something: Clear is offered.
        scene.activityEmpty = false;
        // refresh picks up the changed activity flag, which the section has no way to be told
        // about otherwise.
        section.refresh();
        QVERIFY(section.clearButton()->isEnabled());
    }

    void showInFileManagerAsksTheDesktop()
    {
        PrivateBus bus;
        // Without a private bus the test is skipped with the bus's reason.
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        FakeFileManager manager;
        QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
        // Service name and object path are the ones the section's FileManager calls.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));

        PrivacyScene scene;
        scene.log.setEnabled(true);
        // Logging is switched on and flushed, so the log file exists before the Show button is
        // checked.
        scene.log.flush();
        FolderCatcher folders;
        PrivacySettingsSection section(scene.log, scene.activity(), FileManager(bus.connect(QStringLiteral("under-test"))));
        section.show();
        QVERIFY(section.showButton()->isEnabled());
        section.showButton()->click();
        // The call crosses the bus asynchronously, so the test waits for exactly one URI, the log
        // file's file URL.
        QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(scene.log.filePath()).toString()});
        QVERIFY(manager.shown.first().endsWith(QStringLiteral("/wire.log")));
        // A file manager that answers means the folder fallback is not used.
        QVERIFY(folders.opened.isEmpty());
    }

    void withoutAFileManagerTheFolderOpens()
    {
        // Here no FileManager1 service is registered on the private bus, so the section falls back
        // to opening the log's folder.
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        PrivacyScene scene;
        scene.log.setEnabled(true);
        scene.log.flush();
        FolderCatcher folders;
        PrivacySettingsSection section(scene.log, scene.activity(), FileManager(bus.connect(QStringLiteral("lonely"))));
        section.showButton()->click();
        // What opens is the folder holding the log, not the log file itself.
        QTRY_COMPARE(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(scene.log.filePath()).absolutePath())});
    }

    // ---- Debug Bridge

    void adbSteps_data()
    {
        // Rows build on one another: accepted is refused without the unauthorized mark, and all
        // done adds persistence to accepted.
        QTest::addColumn<AdbStatus>("status");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("done");
        AdbStatus nothing;
        QTest::newRow("nothing checked") << nothing
                                         << QStringList{"Install Android's platform tools.",
                                                        "Switch on WiFi ADB in the bar's Developer options.", "Needs step 2 first."}
                                         << QList<bool>{false, false, false};
        AdbStatus refused;
        refused.adbPath = QStringLiteral("/usr/bin/adb");
        refused.wifi = true;
        refused.unauthorized = true;
        QTest::newRow("refused") << refused
                                 << QStringList{"Found.", "On the bar, tick Always allow from this computer and tap Allow.",
                                                "Needs step 2 first."}
                                 << QList<bool>{true, false, false};
        AdbStatus accepted = refused;
        accepted.unauthorized = false;
        QTest::newRow("accepted") << accepted
                                  << QStringList{"Found.", "The bar accepts this computer.", "Press Keep On After Reboots once."}
                                  << QList<bool>{true, true, false};
        AdbStatus all = accepted;
        all.persistent = true;
        QTest::newRow("all done") << all
                                  << QStringList{"Found.", "The bar accepts this computer.", "Comes back by itself after a reboot."}
                                  << QList<bool>{true, true, true};
    }

    void adbSteps()
    {
        QFETCH(AdbStatus, status);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, done);
        // steps always returns three entries, whatever the status holds.
        const QList<AdbStep> steps = AdbStep::steps(status);
        QCOMPARE(steps.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(steps.at(i).status, texts.at(i));
            QCOMPARE(steps.at(i).done, done.at(i));
        }
        DebugBridgeSettingsPane pane;
        pane.setState({status, false, BarFirewallState::unknown(), false});
        // Keep On is offered only between steps 2 and 3: enabled in the accepted row, disabled
        // once all are done.
        QCOMPARE(pane.keepOnButton()->isEnabled(), done.at(1) && !done.at(2));
        // The firewall switch follows the status's wifi value, with an absent value counting as
        // false.
        QCOMPARE(pane.firewallSwitch()->isEnabled(), status.wifi.value_or(false));
        // The first row's tooltip is the found adb path, or the install command when none was
        // found.
        QCOMPARE(pane.stepRows().first()->toolTip(), status.adbPath.value_or(QStringLiteral("apt install adb")));
        QCOMPARE(pane.stepRows().at(1)->accessibleName(),
                 QStringLiteral("Step 2, WiFi ADB on at the bar: ") + (done.at(1) ? "done" : "not done") + QStringLiteral(". ") + texts.at(1));
    }

    void firewallLine_data()
    {
        QTest::addColumn<BarFirewallState>("state");
        QTest::addColumn<bool>("wifi");
        // The kind is carried as an int, because StatusKind has no metatype declaration in this
        // file.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("on") << BarFirewallState::on(QStringLiteral("127.0.0.9")) << true << int(StatusKind::ok)
                            << "On: the bar accepts connections only from 127.0.0.9.";
        QTest::newRow("failed") << BarFirewallState::failed(QStringLiteral("No shell.")) << true << int(StatusKind::failed) << "No shell.";
        QTest::newRow("off") << BarFirewallState::off() << true << int(StatusKind::attention)
                             << "Off: every device on your network can reach the bar's debug bridge.";
        QTest::newRow("unknown, bridge up") << BarFirewallState::unknown() << true << int(StatusKind::info) << "Checking…";
        // An unknown state reads differently depending on whether the bridge is up.
        QTest::newRow("unknown, no bridge") << BarFirewallState::unknown() << false << int(StatusKind::info) << "Needs the debug bridge.";
    }

    void firewallLine()
    {
        QFETCH(BarFirewallState, state);
        QFETCH(bool, wifi);
        QFETCH(int, kind);
        QFETCH(QString, text);
        DebugBridgeSettingsPane pane;
        AdbStatus adb;
        adb.wifi = wifi;
        pane.setState({adb, false, state, false});
        QCOMPARE(int(pane.firewallStatus()->kind()), kind);
        QCOMPARE(pane.firewallStatus()->text(), text);
    }

    void debugBridgeControls()
    {
        DebugBridgeSettingsPane pane;
        QSignalSpy checks(&pane, &DebugBridgeSettingsPane::checkRequested);
        AdbStatus status;
        status.message = QStringLiteral("adb not found — apt install adb.");
        // With the second state field set, refresh is disabled and the spinner shows, as checked
        // below.
        pane.setState({status, true, BarFirewallState::unknown(), false});
        pane.show();
        pane.hide();
        pane.show();
        QCOMPARE(checks.size(), 1); // one automatic check, however often the pane shows
        QVERIFY(!pane.refreshButton()->isEnabled());
        QVERIFY(pane.spinner()->isVisible());
        QVERIFY(pane.messageLabel()->isVisible());
        // The status's message is shown verbatim.
        QCOMPARE(pane.messageLabel()->text(), *status.message);
        QVERIFY(!pane.overUsbButton()->isVisible()); // absent, not disabled

        status.message.reset();
        status.usbSerials = {QStringLiteral("USB1")};
        // This status carries a check time; the second pane gets it before it is first shown and
        // asks for no check.
        status.checkedAt = QDateTime::currentDateTimeUtc();
        pane.setState({status, false, BarFirewallState::unknown(), false});
        QVERIFY(pane.overUsbButton()->isVisible());
        // The USB button shows because a USB serial is listed, but stays disabled because the
        // status has no adb path.
        QVERIFY(!pane.overUsbButton()->isEnabled()); // no tool
        QVERIFY(!pane.messageLabel()->isVisible());
        QVERIFY(pane.refreshButton()->isEnabled());
        QVERIFY(!pane.spinner()->isVisible());

        DebugBridgeSettingsPane checkedAlready;
        QSignalSpy none(&checkedAlready, &DebugBridgeSettingsPane::checkRequested);
        checkedAlready.setState({status, false, BarFirewallState::unknown(), false});
        checkedAlready.show();
        QCOMPARE(none.size(), 0);
    }

    void firewallSwitchSavesBeforeTheModelHears()
    {
        SettingsWindowFixture sources;
        SettingsWindowView view(SettingsBinding::panes(sources.model, *sources.settings));
        auto *pane = qobject_cast<DebugBridgeSettingsPane *>(view.pane(SettingsTab::debugBridge));
        QVERIFY(pane);
        MaintenanceArea &maintenance = sources.model.maintenance();
        bool modelKnewFirst = true;
        // Records, at the moment the settings announce the change, whether maintenance already
        // wants the firewall; false means the settings were saved first.
        QObject::connect(sources.settings.get(), &AppSettings::barFirewallChanged, &view,
                         [&] { modelKnewFirst = maintenance.barFirewallWanted(); });
        Q_EMIT pane->firewallFlipped(true);
        QVERIFY(!modelKnewFirst);
        // The file already holds the new value, and afterwards the model and the switch agree with
        // it.
        QCOMPARE(readJsonFile(sources.settingsFile()).value(QStringLiteral("barFirewall")).toBool(), true);
        QVERIFY(maintenance.barFirewallWanted());
        QVERIFY(pane->firewallSwitch()->isChecked());
    }

    // ---- The window

    void windowHeightFollowsThePane()
    {
        SettingsWindowFixture sources;
        // Stores the general tab, so open() with no argument starts there.
        UserDefaults::setString(QStringLiteral("settingsTab"), QStringLiteral("general"));
        SettingsWindow::open();
        SettingsWindow *window = SettingsWindow::instance();
        QVERIFY(window);
        // The expected window height is the tab bar's size hint plus the pane's declared height.
        const int bar = window->tabs()->tabBar()->sizeHint().height();
        QCOMPARE(window->width(), 560);
        // QTRY is needed because the resize settles after the window opens.
        QTRY_COMPARE(window->height(), bar + GeneralSettingsPane::height);
        window->showTab(SettingsTab::debugBridge);
        QTRY_COMPARE(window->height(), bar + DebugBridgeSettingsPane::height);
        // The window title follows the shown tab.
        QCOMPARE(window->windowTitle(), QStringLiteral("Debug Bridge"));
    }

    void screenshots()
    {
        SettingsWindowFixture sources;
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? ViewTestLook::dark() : ViewTestLook::light());
            for (SettingsTab tab : SettingsTabs::all()) {
                // Opens each tab in a new window, so one tab's height cannot carry over to the
                // next.
                delete SettingsWindow::instance(); // each tab in a window of its own height
                SettingsWindow::open(tab);
                SettingsWindow *window = SettingsWindow::instance();
                QVERIFY(window);
                QVERIFY(QTest::qWaitForWindowExposed(window));
                // Each pane reports its own height, which the window must add to the tab bar's
                // height.
                const int paneHeight = window->view()->pane(tab)->paneHeight();
                QTRY_COMPARE(window->height(), window->tabs()->tabBar()->sizeHint().height() + paneHeight);
                // The file name combines the tab's raw value with the palette, for example
                // settings-general-light if that raw value is general.
                const QString name = QStringLiteral("settings-") + SettingsTabs::rawValue(tab) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                QVERIFY(!Screenshot::save(window, name).isEmpty());
            }
        }
        // Puts the light palette back, so the dark one does not outlast this test.
        QApplication::setPalette(ViewTestLook::light());
    }
};

QUILLMOR_TEST(SettingsPanesTest)
#include "SettingsPanesTest.moc"
