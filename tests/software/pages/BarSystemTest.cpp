/*
 * Tests the bar-system page, first through its static text helpers (cycle toggling, relative
 * times, version and update texts, home launcher texts) and then as a built widget. Each widget
 * test builds a SystemScene, which creates the page from the fixture's model and settings. State
 * is pushed in through the fixture's maintenance, software and publisher objects.
 * QCoreApplication::processEvents then lets the page redraw before anything is checked. Most
 * widget tests show the window first; one keeps it hidden so that showing cannot start its own
 * bridge check.
 */
#include "mainwindow/bindings/SoftwarePages.h"
#include "publishing/PagePublisher.h"
#include "software/pages/PagesFixture.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/AccentFillButtonStyle.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// OptionalBool must be a registered metatype before QTest::addColumn and QFETCH can carry it as a
// data column.
Q_DECLARE_METATYPE(OptionalBool)

namespace {

// A null wifi means the network bridge state is unknown. When checked is false, checkedAt keeps
// its default, which the page reads as "never checked", as the first notice row expects.
AdbStatus systemAdb(std::optional<bool> wifi, bool unauthorized, bool checked)
{
    AdbStatus status;
    status.wifi = wifi;
    status.unauthorized = unauthorized;
    if (checked)
        status.checkedAt = QDateTime::currentDateTimeUtc();
    return status;
}

// Owns one bar-system page built on the fixture's model and settings, so each test starts from
// fresh state.
struct SystemScene : PagesFixture {
    // The folders are where the fixture looks for APK copies; the notice test passes a temporary
    // folder that may hold the home app's APK.
    explicit SystemScene(const QStringList &barAppFolders = {})
        : PagesFixture(barAppFolders)
    {
        // The page comes back as a base pointer; the cast relies on NavItem::barSystem producing a
        // BarSystemView.
        view.reset(static_cast<BarSystemView *>(
            SoftwarePages::makeBarSystem(ModelBinding::PageSources{NavItem::barSystem, model(), *settings, std::nullopt})));
        // A fixed size gives every test the same layout.
        view->resize(760, 900);
    }
    // Waits until the window is really exposed, then runs queued events so the work started by
    // showing has happened before any check.
    void show()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
    }
    // The scene owns the page, which is deleted when the scene leaves scope at the end of each
    // test.
    std::unique_ptr<BarSystemView> view;
};

} // namespace

class BarSystemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Applies the shared test look before any widget is built, so styles match across runs.
    void initTestCase() { ViewTestLook::apply(); }

    // An empty stored list stands for "every page on", so the helper keeps returning explicit
    // lists only while some page is off.
    void toggleCycle()
    {
        const QStringList all{"A", "B", "C"};
        // From the empty list, switching B off leaves the other two; switching B back on when A
        // and C are stored makes every page on, so the empty list comes back.
        QCOMPARE(BarSystemView::toggleCycle({}, "B", false, all), (QStringList{"A", "C"}));
        QCOMPARE(BarSystemView::toggleCycle({"A", "C"}, "B", true, all), QStringList{});
        QCOMPARE(BarSystemView::toggleCycle({"C", "A"}, "A", false, all), QStringList{"C"});
        // A stored page that left the list counts for nothing.
        QCOMPARE(BarSystemView::toggleCycle({"A", "B", "X"}, "C", true, all), QStringList{});
        // X is dropped while B is added; C is still off, so the list stays explicit as A, B.
        QCOMPARE(BarSystemView::toggleCycle({"A", "X"}, "B", true, all), (QStringList{"A", "B"}));
    }

    // Under 120 s the text counts whole seconds, cut down (119.9 s gives 119). From 120 s on it
    // counts whole minutes, also cut down (179 s gives 2). Future times keep their sign and are
    // cut toward zero, so -5.5 s shows as -5 s.
    void ago_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 s ago";
        QTest::newRow("119.9") << qint64(119900) << "119 s ago";
        QTest::newRow("120") << qint64(120000) << "2 min ago";
        QTest::newRow("179") << qint64(179000) << "2 min ago";
        QTest::newRow("future") << qint64(-5000) << "-5 s ago";
        QTest::newRow("future fraction") << qint64(-5500) << "-5 s ago";
    }
    void ago()
    {
        QFETCH(qint64, msecs);
        QFETCH(QString, text);
        // A fixed "now" makes the text depend only on msecs.
        const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC);
        // Subtracting msecs puts the moment in the past; a negative msecs puts it in the future.
        QCOMPARE(BarSystemView::ago(now.addMSecs(-msecs), now), text);
    }

    void softwareRowsAndUpdateTexts()
    {
        // Without a read version the row says so instead of showing an empty value.
        QCOMPARE(BarSystemView::installedText(std::nullopt), QStringLiteral("Not read yet"));
        QCOMPARE(BarSystemView::installedText(NamedVersion{"3.1.0", 310}), QStringLiteral("3.1.0 (310)"));
        const VendorRelease::Asset launcher = PagesFixture::asset("launcher-3.2.0-320.apk", "3.2.0.320", 12999999);
        // No tag appears when the installed version is unknown or no release asset exists.
        QCOMPARE(BarSystemView::softwareTag(launcher, false, std::nullopt), std::nullopt);
        QCOMPARE(BarSystemView::softwareTag(std::nullopt, true, NamedVersion{"3.1.0", 310}), std::nullopt);
        // When the release is not newer, the tag reads "Up to date".
        QCOMPARE(BarSystemView::softwareTag(launcher, false, NamedVersion{"3.2.0", 320})->text, QStringLiteral("Up to date"));
        // When the release is newer, the tag is of the update kind and names the release's version
        // as VendorRelease::split gives it.
        const auto update = BarSystemView::softwareTag(launcher, true, NamedVersion{"3.1.0", 310});
        QCOMPARE(update->kind, StatusKind::update);
        QCOMPARE(update->text, QStringLiteral("Update ") + VendorRelease::split(launcher.version).name);

        const VendorRelease::Asset bridge = PagesFixture::asset("bridge-1.1-11.apk", "1.1.0.11", 999999);
        const QList<VendorRelease::Asset> both{bridge, launcher};
        // The count in parentheses appears only when there is something to install.
        QCOMPARE(BarSystemView::updateButtonTitle(both), QStringLiteral("Update Bar Software (2)…"));
        QCOMPARE(BarSystemView::updateButtonTitle({}), QStringLiteral("Update Bar Software…"));
        // With no assets the tooltip explains why the button has nothing to do.
        QCOMPARE(BarSystemView::updateButtonTip(both), QStringLiteral("Install bridge-1.1-11.apk and launcher-3.2.0-320.apk on the bar"));
        QCOMPARE(BarSystemView::updateButtonTip({}), QStringLiteral("Nothing newer than what the bar has"));
        // Sizes are whole megabytes cut down, not rounded: 999999 bytes shows as 0 MB and 12999999
        // as 12 MB.
        QVERIFY(BarSystemView::updateConfirmationMessage(both).startsWith(
            QStringLiteral("Quillmor downloads bridge-1.1-11.apk (0 MB) and launcher-3.2.0-320.apk (12 MB) from DiderOro's GitHub release")));
        QVERIFY(BarSystemView::softwareFooter().contains(QStringLiteral("published by DiderOro.")));
    }

    // Code 7 stands for an older installed copy: the row offers 1.7 and the accented button
    // updates. Code 8 matches, so the button only reinstalls and loses its accent. With nothing
    // installed, checkedAt alone decides between "Not installed" and "Not read yet".
    void homeTexts_data()
    {
        QTest::addColumn<int>("code"); // -1: not installed
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accent");
        QTest::newRow("code 7") << 7 << true << "1.6 · 1.7 available" << "Update to 1.7" << true;
        QTest::newRow("code 8") << 8 << true << "1.7" << "Reinstall" << false;
        QTest::newRow("not installed") << -1 << true << "Not installed" << "Install Quillmor Home" << true;
        QTest::newRow("not read") << -1 << false << "Not read yet" << "Install Quillmor Home" << true;
    }
    void homeTexts()
    {
        QFETCH(int, code);
        QFETCH(bool, checked);
        QFETCH(QString, row);
        QFETCH(QString, button);
        QFETCH(bool, accent);
        BarHomeStatus home;
        if (code >= 0)
            home.installed = NamedVersion{code == 7 ? QStringLiteral("1.6") : QStringLiteral("1.7"), code};
        if (checked)
            home.checkedAt = QDateTime::currentDateTimeUtc();
        QCOMPARE(BarSystemView::quillmorHomeText(home), row);
        QCOMPARE(BarSystemView::homeInstallTitle(home), button);
        QCOMPARE(BarSystemView::homeInstallAccent(home), accent);
    }

    void homeNow()
    {
        // The helper maps the current home component to a label. Null means not read, the home
        // app's package gives its name, one known package is the bar's own launcher, and anything
        // else is "Another app".
        QCOMPARE(BarSystemView::homeNowText(std::nullopt), QStringLiteral("Not read yet"));
        QCOMPARE(BarSystemView::homeNowText(QStringLiteral("nl.tavelmoor.quillmor.home/.HomeActivity")), QStringLiteral("Quillmor Home"));
        QCOMPARE(BarSystemView::homeNowText(QStringLiteral("diz.iruzirer.izuder/.ui.activity.MainActivity")),
                 QStringLiteral("The bar's own launcher"));
        QCOMPARE(BarSystemView::homeNowText(QStringLiteral("com.ex/.Main")), QStringLiteral("Another app"));
    }

    // An unchecked bridge gives an info notice; a checked but unusable one (unauthorised, or no
    // network bridge) gives an attention notice. Only a checked, authorised bridge with wifi
    // clears the notice and enables the tasks.
    void noticeAndButtonsFollowTheBridge_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<OptionalBool>("wifi");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::addColumn<bool>("homeCopy");  // the build has Quillmor Home's APK
        QTest::newRow("never checked") << false << OptionalBool() << false << "Checking the debug bridge…" << true;
        QTest::newRow("not authorised") << true << OptionalBool(true) << true << "These tasks need the debug bridge." << true;
        QTest::newRow("no network bridge") << true << OptionalBool(false) << false << "These tasks need the debug bridge." << true;
        QTest::newRow("ready") << true << OptionalBool(true) << false << "" << true;
        QTest::newRow("ready, without Quillmor Home's APK") << true << OptionalBool(true) << false << "" << false;
    }
    void noticeAndButtonsFollowTheBridge()
    {
        QFETCH(bool, checked);
        QFETCH(OptionalBool, wifi);
        QFETCH(bool, unauthorized);
        QFETCH(QString, notice);
        QFETCH(bool, homeCopy);
        // The temporary folder and any APK in it are removed when the test ends.
        QTemporaryDir apks;
        if (homeCopy) {
            // An empty file with this name is enough for the page to count the home app's APK as
            // present.
            QFile apk(apks.filePath(QStringLiteral("QuillmorHome.apk")));
            QVERIFY(apk.open(QIODevice::WriteOnly));
        }
        SystemScene scene({apks.path()});
        scene.maintenance().setAdbStatus(systemAdb(wifi, unauthorized, checked));
        // Both installed versions are older than the release assets, so both count as updates and
        // the button shows "(2)".
        BarSoftwareStatus software;
        software.launcher = NamedVersion{"3.1.0", 310};
        software.bridge = NamedVersion{"1.0", 10};
        VendorRelease::Release release;
        release.tag = QStringLiteral("v3.2.0");
        release.launcher = PagesFixture::asset("launcher-3.2.0-320.apk", "3.2.0.320", 12999999);
        release.bridge = PagesFixture::asset("bridge-1.1-11.apk", "1.1.0.11", 999999);
        software.release = release;
        // Sets the software state directly, without reading anything from a bar.
        SoftwareAreaTestAccess::setBarSoftware(scene.software(), software);
        // Not shown: showing the page starts a check of the bridge.
        QCoreApplication::processEvents();
        // isHidden is used because the page is never shown, so isVisible would be false in every
        // row.
        QCOMPARE(!scene.view->notice()->isHidden(), !notice.isEmpty());
        if (!notice.isEmpty()) {
            QCOMPARE(scene.view->noticeLabel()->text(), notice);
            QCOMPARE(scene.view->noticeLabel()->kind(), checked ? StatusKind::attention : StatusKind::info);
        }
        // The bridge counts as ready exactly in the rows that expect no notice.
        const bool ready = notice.isEmpty();
        QCOMPARE(scene.view->updateButton()->text(), QStringLiteral("Update Bar Software (2)…"));
        QCOMPARE(scene.view->updateButton()->isEnabled(), ready);
        // The style is compared by pointer, so the button must use the same shared instance.
        QCOMPARE(scene.view->updateButton()->style(), static_cast<QStyle *>(AccentFillButtonStyle::shared(false)));
        QCOMPARE(scene.view->restartButton()->isEnabled(), ready);
        // Without the APK the install could only fail: it waits, and says why.
        QCOMPARE(scene.view->homeInstallButton()->isEnabled(), ready && homeCopy);
        QCOMPARE(scene.view->homeNoCopyNote()->isHidden(), homeCopy);
        // With no home app installed there is nothing to switch to, whatever the bridge state.
        QVERIFY(!scene.view->homeSwitchButton()->isEnabled()); // nothing installed
    }

    void busySoftwareHoldsRefreshAndUpdate()
    {
        // The bridge is ready here, so only the busy state can disable the buttons.
        SystemScene scene;
        scene.maintenance().setAdbStatus(systemAdb(true, false, true));
        SoftwareAreaTestAccess::setBarSoftwareBusy(scene.software(), QStringLiteral("Reading the versions…"));
        scene.show();
        QVERIFY(!scene.view->refreshAction()->isEnabled());
        QVERIFY(!scene.view->updateButton()->isEnabled());
        QVERIFY(!scene.view->softwareBusyLabel()->isHidden());
        QCOMPARE(scene.view->softwareBusyLabel()->text(), QStringLiteral("Reading the versions…"));
        // This scene sets no release, so the tooltip is the one for having nothing newer.
        QCOMPARE(scene.view->updateButton()->toolTip(), QStringLiteral("Nothing newer than what the bar has"));
        // The tooltip names its shortcut, and the action really carries Ctrl+R.
        QVERIFY(scene.view->refreshAction()->toolTip().endsWith(QStringLiteral("(Ctrl+R)")));
        QCOMPARE(scene.view->refreshAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }

    void restartAsksAndCancelDoesNothing()
    {
        SystemScene scene;
        scene.maintenance().setAdbStatus(systemAdb(true, false, true));
        scene.show();
        scene.view->restartButton()->click();
        // confirmation() returns the open question box, or null when none is open.
        QMessageBox *box = scene.view->confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Restart the bar's launcher?"));
        QStringList titles;
        for (QAbstractButton *button : box->buttons())
            titles << button->text();
        QVERIFY(titles.contains(QStringLiteral("Restart")) && titles.contains(QStringLiteral("Cancel")));
        // Restart must carry the destructive role, so the platform style marks it as the risky
        // choice.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Restart"))
                QCOMPARE(box->buttonRole(button), QMessageBox::DestructiveRole);
        }
        // The box clears only after events run, so QTRY_VERIFY polls until it is gone.
        box->reject();
        QTRY_VERIFY(!scene.view->confirmation());
    }

    void pagesAndCycle()
    {
        SystemScene scene;
        // Connecting gives the publisher a session whose pages the page box can list.
        scene.connect();
        scene.show();
        DiveVezSession::PageInfo quillmor{QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")};
        DiveVezSession::PageInfo own{QStringLiteral("p7"), QStringLiteral("Kitchen")};
        scene.model().publisher().setDivevezPages({quillmor, own});
        scene.model().publisher().setCurrentPageId(QStringLiteral("quillmor.page"));
        QCoreApplication::processEvents();
        // Each page row is named "page:" plus the page id, which lets the test find it.
        QWidget *kitchen = scene.view->pagesBox()->findChild<QWidget *>(QStringLiteral("page:p7"));
        QVERIFY(kitchen);
        auto *show = kitchen->findChild<QPushButton *>();
        QVERIFY(show);
        QCOMPARE(show->toolTip(), QStringLiteral("Switch the bar's launcher to the Kitchen page"));
        QCOMPARE(show->accessibleName(), QStringLiteral("Show the Kitchen page"));
        QWidget *ours = scene.view->pagesBox()->findChild<QWidget *>(QStringLiteral("page:quillmor.page"));
        QStringList texts;
        for (const QLabel *label : ours->findChildren<QLabel *>())
            texts << label->text();
        // The current page shows "Showing" after its title and description.
        QCOMPARE(texts, (QStringList{"Quillmor", "Page of the bar's own launcher", "Showing"}));

        // The cycle: with no app list read, all 30 pages; switching B off and on again.
        scene.settings->setBarCycle(true);
        // Turning the cycle on builds the switch box after events run.
        QCoreApplication::processEvents();
        // With no app list read, a switch appears for each of the 30 pages.
        QCOMPARE(scene.view->cycleBox()->findChildren<QCheckBox *>().size(), 30);
        // A page's title is the switch's text as written: "&" is no mnemonic mark.
        for (const QCheckBox *toggle : scene.view->cycleBox()->findChildren<QCheckBox *>())
            QVERIFY2(QKeySequence::mnemonic(toggle->text()).isEmpty(), qPrintable(toggle->text()));
        const QCheckBox *sky = scene.view->cycleBox()->findChild<QCheckBox *>(QStringLiteral("cycle:sky"));
        QVERIFY(sky);
        // Switch texts double each "&" so it shows literally; undoing that gives back the title.
        QCOMPARE(QString(sky->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), QStringLiteral("Sun & Moon"));
        // Once apps are known, only their pages stay. The stored ids are the last part of each
        // package name, as the stored list after the click shows.
        scene.software().setBarApps({PagesFixture::barApp("nl.tavelmoor.quillmor.monitor", "A", "2.6"),
                                     PagesFixture::barApp("nl.tavelmoor.quillmor.weather", "B", "2.6"),
                                     PagesFixture::barApp("nl.tavelmoor.quillmor.news", "C", "2.6")});
        QCoreApplication::processEvents();
        const QList<QCheckBox *> switches = scene.view->cycleBox()->findChildren<QCheckBox *>();
        QCOMPARE(switches.size(), 3);
        QVERIFY(switches[0]->isChecked() && switches[1]->isChecked() && switches[2]->isChecked());
        // Switching B off from "all" stores the other two explicitly.
        switches[1]->click();
        QCOMPARE(scene.settings->barCyclePages(), (QStringList{"monitor", "news"}));
        // The switches are rebuilt after events run, so they are looked up again rather than
        // reused from the old list.
        QCoreApplication::processEvents();
        QVERIFY(!scene.view->cycleBox()->findChildren<QCheckBox *>()[1]->isChecked());
        // Switching B back on makes every page on again, which stores the empty list.
        scene.view->cycleBox()->findChildren<QCheckBox *>()[1]->click();
        QCOMPARE(scene.settings->barCyclePages(), QStringList{});
    }

    void screenLinesAndTheStatusTimer()
    {
        SystemScene scene;
        scene.show();
        // Both status lines stay hidden until the maintenance state reports something.
        QVERIFY(scene.view->screenLabel()->isHidden());
        QVERIFY(scene.view->lastMovementLabel()->isHidden());
        // While shown, the timer redraws the relative times every statusRedrawMs.
        QVERIFY(scene.view->statusTimer().isActive());
        QCOMPARE(scene.view->statusTimer().interval(), BarSystemView::statusRedrawMs);
        scene.maintenance().setBarScreenOn(true);
        // 130 s ago falls in the minutes branch of ago and shows as 2 min.
        scene.maintenance().setLastPresenceAt(QDateTime::currentDateTimeUtc().addSecs(-130));
        QCoreApplication::processEvents();
        QCOMPARE(scene.view->screenLabel()->text(), QStringLiteral("Bar screen: on"));
        QCOMPARE(scene.view->lastMovementLabel()->text(), QStringLiteral("Last movement 2 min ago"));
        // Hiding the page stops the timer, so a hidden page does no redraw work.
        scene.view->hide();
        QVERIFY(!scene.view->statusTimer().isActive());
    }
};

QUILLMOR_TEST(BarSystemTest)
#include "BarSystemTest.moc"
