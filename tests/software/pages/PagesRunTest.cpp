/*
 * Drives the software pages end to end. One test uses a SoftwareScene: it opens the Apps page,
 * waits for the link, refreshes, installs a catalogue app, and follows its row from busy to
 * installed. The other test fills a PagesFixture with store, bar, release, home and ADB state. It
 * then builds the Apps, Bar System and Screensavers pages and saves each one in the light and the
 * dark palette. runRow looks a row up in the list's current items and returns null while it is
 * absent, so the polling macros can wait for it.
 */
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/SoftwarePages.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareScene.h"
#include "software/pages/PagesFixture.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/FilterBar.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryFilterBar.h"
#include "views/library/LibraryList.h"
#include "views/library/LibraryListModel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const LibraryRow *runRow(const LibraryList *list, const QString &id)
{
    for (const LibraryListItem &item : list->items()) {
        // Headers and text lines are skipped; only row items with a matching id count.
        if (item.kind == LibraryListItem::Kind::row && item.row.id == id)
            return &item.row;
    }
    return nullptr;
}

// Saves the page in the light and the dark look.
void saveBothLooks(QWidget *page, const QString &name)
{
    for (const bool dark : {false, true}) {
        // Processing events after the palette change lets the page repaint before it is saved. An
        // empty result from save fails the test.
        QApplication::setPalette(dark ? ViewTestLook::dark() : ViewTestLook::light());
        QCoreApplication::processEvents();
        QVERIFY(!Screenshot::save(page, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))).isEmpty());
    }
    // Restores the light palette so later pages start from it.
    QApplication::setPalette(ViewTestLook::light());
}

} // namespace

class PagesRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // Open Apps, refresh, install a catalogue app: its row spins, then carries the mark.
    void installFromTheCatalogue()
    {
        // Holds a time scale of 0.1 until the test returns.
        const ScopedTimeScale fast(0.1);
        SoftwareScene scene;
        const QString package = QStringLiteral("com.ex.clock");
        scene.catalogue(SoftwareScene::appsPath, {SoftwareScene::entry(package, 5, QStringLiteral("Clock"))});
        scene.onInstall(package, 5, QStringLiteral("5.0"));
        AppModel &model = scene.model();
        QTemporaryDir folder;
        // The settings live in a temporary folder, with the same secrets callbacks as PagesFixture
        // uses.
        AppSettings settings(SettingsSecrets{[] { return std::optional<QString>(); },
                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                             folder.path());
        // makeApps returns a base pointer; the cast to AppsView follows from asking for
        // NavItem::apps. The unique_ptr owns the page.
        std::unique_ptr<AppsView> view(static_cast<AppsView *>(
            SoftwarePages::makeApps(ModelBinding::PageSources{NavItem::apps, model, settings, std::nullopt})));
        view->resize(900, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Waits up to 15 seconds for the scene's bar to connect.
        QTRY_COMPARE_WITH_TIMEOUT(model.link().kind, DiveVezLink::State::Kind::connected, 15000);
        QToolButton *refresh = view->filterBar()->filterBar()->refreshButton();
        // Refresh is enabled only once connected, so the test waits for that before clicking.
        QTRY_VERIFY(refresh->isEnabled());
        refresh->click();
        // The catalogue arrives asynchronously, so the test polls until the row appears.
        QTRY_VERIFY_WITH_TIMEOUT(runRow(view->list(), package), 15000);
        QVERIFY(!runRow(view->list(), package)->installed);

        // Choosing the row's index opens its detail, whose title must be the app's name.
        view->list()->setCurrentIndex(view->list()->listModel()->indexOf(package));
        QCOMPARE(view->detailTitle()->title(), QStringLiteral("Clock"));
        InstallControls *controls = view->installControls();
        QTRY_VERIFY(controls->installButton()->isEnabled());
        controls->installButton()->click();
        // The null check sits inside the condition because the row may be absent from the list on
        // some polls.
        QTRY_VERIFY(runRow(view->list(), package) && runRow(view->list(), package)->busy);
        QVERIFY(view->list()->isSpinning());
        QVERIFY(!controls->busyLabel()->isHidden());
        // Once installed, the bar lists it.
        scene.appList << QJsonObject{{QStringLiteral("packageName"), package},
                                     {QStringLiteral("appName"), QStringLiteral("Clock")},
                                     {QStringLiteral("versionName"), QStringLiteral("5.0")}};
        // Busy has to clear first, and then installed has to turn true; each wait has its own time
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(runRow(view->list(), package) && !runRow(view->list(), package)->busy, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(runRow(view->list(), package)->installed, 10000);
        QCOMPARE(runRow(view->list(), package)->mark(), LibraryRow::Mark::installed);
        QVERIFY(!view->list()->isSpinning());
        // No store error was recorded on the way.
        QCOMPARE(model.software().appStoreError(), std::nullopt);
    }

    void screenshots()
    {
        PagesFixture scene;
        scene.connect();
        SoftwareArea &software = scene.software();
        // Version code 20 and name "2.0" against an installed "1.9" below, so the page has a newer
        // version to show.
        BarAppStore::StoreApp clock = PagesFixture::storeApp("com.ex.clock", "World Clock", 20, "2.0");
        clock.summary = QStringLiteral("Big digits and the time in three cities of your choice.");
        clock.changeLog = QStringLiteral("Night mode follows the bar's brightness.");
        BarAppStore::StoreApp notes = PagesFixture::storeApp("com.ex.notes", "Sticky Notes", 4, "1.4");
        BarAppStore::StoreApp sea = PagesFixture::storeApp("s.sea", "Deep Sea", 3, "1.3");
        sea.summary = QStringLiteral("Slow fish over a dark blue sea.");
        software.setStoreApps({clock, notes});
        software.setStoreScreensavers({sea, PagesFixture::storeApp("s.stars", "Starfield", 2, "1.0")});
        DiveVezSession::AppInfo installedClock = PagesFixture::barApp("com.ex.clock", "World Clock", "1.9");
        installedClock.allowProfile = true;
        DiveVezSession::AppInfo saver = PagesFixture::barApp("s.sea", "Deep Sea", "1.3");
        saver.isScreensaver = true;
        software.setBarApps({installedClock, PagesFixture::barApp("com.ex.gallery", "Gallery", "5.1", true),
                             PagesFixture::barApp("nl.tavelmoor.quillmor.monitor", "Monitor", "2.6"),
                             PagesFixture::barApp("nl.tavelmoor.quillmor.weather", "Weather", "2.5"), saver});
        // Marks as turned off an app that the bar does not list.
        SoftwareAreaTestAccess::setTurnedOffApps(software, {QStringLiteral("com.ex.radio")});
        software.setAppStatus({{"com.ex.clock", DiveVezSession::AppStatus{true, 19, QStringLiteral("1.9")}}});
        software.setScreensaver(DiveVezSession::ScreensaverConfig{true, QStringLiteral("TIME_2MIN"), QStringLiteral("s.sea"), std::nullopt, 2});
        scene.settings->setCoreCards({QStringLiteral("APP:nl.tavelmoor.quillmor.monitor")});

        std::unique_ptr<AppsView> apps(static_cast<AppsView *>(
            SoftwarePages::makeApps(ModelBinding::PageSources{NavItem::apps, scene.model(), *scene.settings, std::nullopt})));
        apps->resize(1000, 760);
        apps->show();
        QVERIFY(QTest::qWaitForWindowExposed(apps.get()));
        QCoreApplication::processEvents();
        // Each shot selects one app and saves it under its name, giving three detail layouts of
        // the same page.
        const struct {
            const char *selection;
            const char *name;
        } shots[] = {{"nl.tavelmoor.quillmor.monitor", "apps-companion"},
                     {"com.ex.clock", "apps-marketplace"},
                     {"com.ex.gallery", "apps-firmware"}};
        for (const auto &shot : shots) {
            // The selection is set on the area, not on the list; the page follows once events are
            // processed.
            software.setSelectedApp(QString::fromLatin1(shot.selection));
            QCoreApplication::processEvents();
            saveBothLooks(apps.get(), QString::fromLatin1(shot.name));
        }
        // Hides the Apps page before the next page is shown.
        apps->hide();

        BarSoftwareStatus status;
        status.launcher = NamedVersion{QStringLiteral("3.1.0"), 310};
        status.bridge = NamedVersion{QStringLiteral("1.0"), 10};
        VendorRelease::Release release;
        release.tag = QStringLiteral("v3.2.0");
        release.published = QDateTime(QDate(2026, 11, 30), QTime(9, 0), Qt::UTC);
        release.launcher = PagesFixture::asset("launcher-3.2.0-320.apk", "3.2.0.320", 12999999);
        release.bridge = PagesFixture::asset("bridge-1.1-11.apk", "1.1.0.11", 999999);
        status.release = release;
        // The installed launcher 3.1.0 and bridge 1.0 are older than the release assets 3.2.0 and
        // 1.1.
        SoftwareAreaTestAccess::setBarSoftware(software, status);
        scene.model().publisher().setDivevezPages({{QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")},
                                                   {QStringLiteral("p7"), QStringLiteral("Kitchen")}});
        scene.model().publisher().setCurrentPageId(QStringLiteral("quillmor.page"));
        BarHomeStatus home;
        home.installed = NamedVersion{QStringLiteral("1.6"), 7};
        home.current = QStringLiteral("diz.iruzirer.izuder/.ui.activity.MainActivity");
        home.checkedAt = QDateTime::currentDateTimeUtc();
        MaintenanceAreaTestAccess::storeBarHome(scene.maintenance(), home);
        // The cycle setting is stored before the Bar System page is built.
        scene.settings->setBarCycle(true);
        std::unique_ptr<BarSystemView> system(static_cast<BarSystemView *>(
            SoftwarePages::makeBarSystem(ModelBinding::PageSources{NavItem::barSystem, scene.model(), *scene.settings, std::nullopt})));
        system->resize(820, 1500);
        AdbStatus ready;
        ready.wifi = true;
        ready.checkedAt = QDateTime::currentDateTimeUtc();
        // A Wi-Fi ADB status is stored before the page is shown, for the first pair of shots.
        scene.maintenance().setAdbStatus(ready);
        system->show();
        QVERIFY(QTest::qWaitForWindowExposed(system.get()));
        QCoreApplication::processEvents();
        saveBothLooks(system.get(), QStringLiteral("system-updates"));
        AdbStatus refused = ready;
        // The same status with unauthorized set gives the second pair of shots.
        refused.unauthorized = true;
        scene.maintenance().setAdbStatus(refused);
        QCoreApplication::processEvents();
        saveBothLooks(system.get(), QStringLiteral("system-no-bridge"));
        system->hide();

        std::unique_ptr<ScreensaversView> savers(static_cast<ScreensaversView *>(SoftwarePages::makeScreensavers(
            ModelBinding::PageSources{NavItem::screensavers, scene.model(), *scene.settings, std::nullopt})));
        savers->resize(1000, 760);
        savers->show();
        QVERIFY(QTest::qWaitForWindowExposed(savers.get()));
        QCoreApplication::processEvents();
        // The page starts with the screensaver in use, s.sea, which the screensaver config set
        // earlier names.
        QCOMPARE(savers->selected(), OptionalText(QStringLiteral("s.sea")));
        saveBothLooks(savers.get(), QStringLiteral("screensavers-in-use"));
    }
};

QUILLMOR_TEST(PagesRunTest)
#include "PagesRunTest.moc"
