/*
 * Builds the three software pages: apps, bar system and screensavers. Each maker fills the view's
 * Actions, mostly through softwarePagesCall so a click after an area is destroyed does nothing. It
 * connects change signals from the software and maintenance areas, the publisher, the model and
 * the settings to the view's scheduleRefresh. It then sets a source that rebuilds the full State
 * through the matching state function. The state functions only read the model and settings, and
 * the view decides when to call them.
 */
#include "mainwindow/bindings/SoftwarePages.h"
#include "feeds/PageCatalogue.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "core/shared/VendorHosts.h"
#include "feeds/PaneContext.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareArea.h"
#include "views/RefreshOn.h"
#include "window/SettingsTab.h"
#include "window/SettingsWindow.h"

#include <QDesktopServices>

#include <algorithm>
#include <QPointer>

namespace SoftwarePages {

namespace {

// The host of the selected bar's own web pages: its known address, else the one stored.
std::optional<QString> softwarePagesBarHost(const AppModel &model)
{
    // With no selected bar there is no host. Otherwise the address the model currently reports for
    // the bar's serial number is used, and the last stored address only when the model has none.
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    if (!bar)
        return std::nullopt;
    if (const std::optional<QString> address = model.address(bar->serialNo))
        return address;
    return bar->lastIp;
}

// An action that calls `operation` on one of the model's areas while that area lives.
template<typename Area, typename... Args>
auto softwarePagesCall(const QPointer<Area> &held, void (Area::*operation)(Args...))
{
    // The action takes each argument as a const reference to its decayed type; for example, an
    // operation taking QString yields an action taking const QString &. The guarded pointer is
    // copied in and checked on every call, not when the action is made.
    return [held, operation](const std::decay_t<Args> &...args) {
        if (held)
            (held.data()->*operation)(args...);
    };
}

// Reads the page's state again whenever one of the software area's members changes.
template<typename View>
void softwarePagesRefreshOn(SoftwareArea &software, View *view)
{
    // All thirteen software-area signals are wired. The apps and screensavers pages both use this,
    // so each also refreshes on changes that only the other reads.
    refreshOn(software, view,
              {&SoftwareArea::selectedAppChanged, &SoftwareArea::barAppsChanged, &SoftwareArea::turnedOffAppsChanged,
               &SoftwareArea::unlistedBarAppsChanged, &SoftwareArea::storeAppsChanged, &SoftwareArea::storeScreensaversChanged,
               &SoftwareArea::appStatusChanged, &SoftwareArea::appBusyChanged, &SoftwareArea::appStoreErrorChanged,
               &SoftwareArea::staleCatalogueChanged, &SoftwareArea::barAppErrorChanged, &SoftwareArea::screensaverChanged,
               &SoftwareArea::barAppBusyChanged},
              [view] { view->scheduleRefresh(); });
}

} // namespace

AppsView::State appsState(const AppModel &model, const AppSettings &settings)
{
    const SoftwareArea &software = model.software();
    AppsView::State s;
    // Entries are built from the store catalogue, the bar's apps, unlisted bar apps and turned-off
    // apps, plus a lookup that names a turned-off package.
    s.entries = AppsView::entries({software.storeApps(), software.barApps(), software.unlistedBarApps(),
                                   software.turnedOffApps(),
                                   [&software](const QString &package) { return software.turnedOffName(package); }});
    const std::optional<QString> host = softwarePagesBarHost(model);
    for (const AppsView::Entry &entry : std::as_const(s.entries)) {
        // Market updates and web pages are looked up only for installed entries. The web page is
        // given the bar host, which may be absent.
        if (entry.installed) {
            if (const auto update = software.marketUpdate(entry.package))
                s.marketUpdates.insert(entry.package, *update);
            if (const auto page = AppsView::webPage(*entry.installed, host))
                s.webPages.insert(entry.package, *page);
        }
        if (const OptionalText note = software.staleCatalogueNote(entry.package))
            s.staleNotes.insert(entry.package, *note);
        // Only built-in entries whose package SoftwareArea allows to be turned off are offered the
        // switch.
        if (AppsView::isBuiltIn(entry) && SoftwareArea::canTurnOff(entry.package))
            s.canTurnOff.insert(entry.package);
    }
    const PagePublisher &publisher = model.publisher();
    // One companion record per catalogue page, keyed by page id. cardKnown asks the publisher for
    // the card id made of AppsView::cardPrefix followed by the page's package.
    for (const PageInfo &page : PageCatalogue::all()) {
        AppsView::Companion facts;
        facts.version = software.barAppVersion(page.id);
        facts.needsUpdate = software.barAppNeedsUpdate(page.id);
        facts.barIcon = software.barAppIconURL(page.id);
        facts.copyPresent = SoftwareArea::bundledAPK(page.apk).has_value();
        facts.cardKnown = publisher.coreCard(AppsView::cardPrefix + BarAppPage::packageOf(page.id)).has_value();
        s.companions.insert(page.id, facts);
    }
    s.connected = model.link().kind == DiveVezLink::State::Kind::connected;
    s.catalogueEmpty = software.storeApps().isEmpty();
    const AdbStatus &adb = model.maintenance().adbStatus();
    s.adbWifi = adb.wifi.value_or(false);
    // An unknown wifi state counts as off, so adbReady needs wifi known and on, and the device not
    // unauthorized.
    s.adbReady = s.adbWifi && !adb.unauthorized;
    s.appBusy = software.appBusy();
    s.barAppBusy = software.barAppBusy();
    s.appStoreError = software.appStoreError();
    s.barAppError = software.barAppError();
    s.selectedApp = software.selectedApp();
    s.coreCards = settings.coreCards();
    s.pagePublished = settings.quillmorPagePublished();
    const QStringList companionUpdates = software.quillmorUpdates();
    // The count adds market and companion updates; for example, 2 market updates and 1 companion
    // update give 3. Updates are installable when any market update exists, or when any companion
    // update's page has a bundled copy.
    s.updateCount = int(software.appMarketUpdates().size() + companionUpdates.size());
    s.updatesInstallable = !software.appMarketUpdates().isEmpty()
        || std::any_of(companionUpdates.cbegin(), companionUpdates.cend(),
                       [&s](const QString &page) { return s.companions.value(page).copyPresent; });
    return s;
}

PageView *makeApps(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    SoftwareArea &software = model.software();
    QPointer<SoftwareArea> held(&software);
    AppsView::Actions actions;
    actions.select = softwarePagesCall(held, &SoftwareArea::setSelectedApp);
    actions.refreshCatalogue = softwarePagesCall(held, &SoftwareArea::refreshAppStore);
    actions.updateApps = softwarePagesCall(held, &SoftwareArea::updateApps);
    actions.storeCards = [&settings](const QStringList &cards) { settings.setCoreCards(cards); };
    actions.installBarApp = softwarePagesCall(held, &SoftwareArea::installBarApp);
    actions.uninstallBarApp = softwarePagesCall(held, &SoftwareArea::uninstallBarApp);
    actions.installApp = softwarePagesCall(held, &SoftwareArea::installApp);
    actions.uninstallApp = softwarePagesCall(held, &SoftwareArea::uninstallApp);
    actions.setAppTurnedOn = softwarePagesCall(held, &SoftwareArea::setAppTurnedOn);
    actions.openDiveVez = [&model] { model.setNav(NavItem::diveVezPage); };
    actions.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.appSettings = [&model, &settings](const QString &page) {
        // A new pane context is built each time a page's settings are asked for.
        return AppsView::appSettings(ModelBinding::paneContext(model, settings, page));
    };

    auto *view = new AppsView(std::move(actions));
    softwarePagesRefreshOn(software, view);
    const auto again = [view] { view->scheduleRefresh(); };
    // Link, selection and pairing changes alter connected and the bar host. ADB status changes
    // alter adbWifi and adbReady. The two settings signals alter coreCards and pagePublished.
    refreshOn(model, view, {&AppModel::linkChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged}, again);
    refreshOn(model.maintenance(), view, {&MaintenanceArea::adbStatusChanged}, again);
    refreshOn(settings, view, {&AppSettings::coreCardsChanged, &AppSettings::quillmorPagePublishedChanged}, again);
    view->setSource([&model, &settings] { return appsState(model, settings); });
    return view;
}

} // namespace SoftwarePages

namespace SoftwarePages {

BarSystemView::State barSystemState(const AppModel &model, AppSettings &settings)
{
    const SoftwareArea &software = model.software();
    const MaintenanceArea &maintenance = model.maintenance();
    BarSystemView::State s;
    const AdbStatus &adb = maintenance.adbStatus();
    s.adbChecked = adb.checkedAt.has_value();
    s.adbOK = adb.wifi.value_or(false) && !adb.unauthorized;
    s.software = software.barSoftware();
    s.announcedLauncher = model.announcedLauncher();
    s.softwareBusy = software.barSoftwareBusy();
    s.releasePage = VendorHosts::fromUserDefaults().releasesPage().url;
    s.home = maintenance.barHome();
    // The bundled copy is looked for in the bar app folders of the model's environment.
    s.homeCopy = SoftwareArea::bundledAPK(QStringLiteral("QuillmorHome"), model.environment().software.barAppFolders).has_value();
    s.homeBusy = maintenance.barHomeBusy();
    s.pages = model.publisher().divevezPages();
    s.currentPageId = model.publisher().currentPageId();
    s.linkConnected = model.link().kind == DiveVezLink::State::Kind::connected;
    // While the bar's app list is empty, every catalogue page is offered for cycling. Once the
    // list has entries, only pages the bar reports a version for are offered; for example, with
    // three catalogue pages and a version for one, cycleList holds one.
    const bool listRead = !software.barApps().isEmpty();
    for (const PageInfo &page : PageCatalogue::all()) {
        if (!listRead || software.barAppVersion(page.id))
            s.cycleList << page;
    }
    // Only the number of cycle packages is kept, not the packages themselves.
    s.cyclePackages = int(maintenance.barCyclePackages().size());
    s.cycleStatus = maintenance.barCycleStatus();
    s.presenceStatus = maintenance.presenceStatus();
    s.screenOn = maintenance.barScreenOn();
    s.lastPresenceAt = maintenance.lastPresenceAt();
    s.barCycle = settings.barCycle();
    s.barCycleMinutes = settings.barCycleMinutes();
    s.barCyclePages = settings.barCyclePages();
    s.presenceWake = settings.presenceWake();
    s.presenceSleepMinutes = settings.presenceSleepMinutes();
    return s;
}

PageView *makeBarSystem(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    // Each area the actions reach is held through its own guarded pointer, so an action after that
    // area is destroyed does nothing.
    QPointer<AppModel> heldModel(&model);
    QPointer<MaintenanceArea> heldMaintenance(&model.maintenance());
    QPointer<SoftwareArea> heldSoftware(&model.software());
    QPointer<PagePublisher> heldPublisher(&model.publisher());
    BarSystemView::Actions actions;
    actions.checkAdb = softwarePagesCall(heldMaintenance, &MaintenanceArea::checkAdb);
    actions.checkBarSoftware = softwarePagesCall(heldSoftware, &SoftwareArea::checkBarSoftware);
    actions.refreshPages = softwarePagesCall(heldPublisher, &PagePublisher::refreshPages);
    actions.openDebugBridgeSettings = [] { SettingsWindow::open(SettingsTab::debugBridge); };
    actions.updateBarSoftware = softwarePagesCall(heldSoftware, &SoftwareArea::updateBarSoftware);
    // The model pointer is checked before the coroutine starts and again inside it. The reason
    // string names this page as the source of the restart.
    actions.restartLauncher = [heldModel] {
        if (!heldModel)
            return;
        // Runs on by itself; its outcome reaches the user through the model.
        [](QPointer<AppModel> held) -> QCoro::Task<> {
            if (!held)
                co_return;
            auto restarting = held->maintenance().restartBarLauncher(QStringLiteral("requested in Bar System"));
            co_await std::move(restarting);
        }(heldModel);
    };
    actions.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.switchPage = softwarePagesCall(heldPublisher, &PagePublisher::switchSelectedBarTo);
    actions.checkBarHome = softwarePagesCall(heldMaintenance, &MaintenanceArea::checkBarHome);
    actions.installBarHome = softwarePagesCall(heldMaintenance, &MaintenanceArea::installBarHome);
    actions.setBarHome = softwarePagesCall(heldMaintenance, &MaintenanceArea::setBarHome);
    actions.setBarCycle = [&settings](bool on) { settings.setBarCycle(on); };
    actions.setBarCycleMinutes = [&settings](qint64 minutes) { settings.setBarCycleMinutes(minutes); };
    actions.setBarCyclePages = [&settings](const QStringList &pages) { settings.setBarCyclePages(pages); };
    actions.setPresenceWake = [&settings](bool on) { settings.setPresenceWake(on); };
    actions.setPresenceSleepMinutes = [&settings](qint64 minutes) { settings.setPresenceSleepMinutes(minutes); };
    // The current time is supplied as a function, so the view reads UTC time whenever it needs it
    // rather than once at build time.
    actions.now = [] { return QDateTime::currentDateTimeUtc(); };

    auto *view = new BarSystemView(std::move(actions));
    const auto again = [view] { view->scheduleRefresh(); };
    // The software signals cover the bar software, its busy flag and the bar's app list, which
    // decides cycleList.
    refreshOn(model.software(), view,
              {&SoftwareArea::barSoftwareChanged, &SoftwareArea::barSoftwareBusyChanged, &SoftwareArea::barAppsChanged}, again);
    refreshOn(model.maintenance(), view,
              {&MaintenanceArea::adbStatusChanged, &MaintenanceArea::barHomeChanged, &MaintenanceArea::barHomeBusyChanged,
               &MaintenanceArea::barCycleStatusChanged, &MaintenanceArea::presenceStatusChanged,
               &MaintenanceArea::barScreenOnChanged},
              again);
    // Page list and current page changes alter pages and currentPageId.
    refreshOn(model.publisher(), view, {&PagePublisher::divevezPagesChanged, &PagePublisher::currentPageIdChanged}, again);
    refreshOn(model, view, {&AppModel::linkChanged}, again);
    refreshOn(settings, view,
              {&AppSettings::barCycleChanged, &AppSettings::barCycleMinutesChanged, &AppSettings::barCyclePagesChanged,
               &AppSettings::presenceWakeChanged, &AppSettings::presenceSleepMinutesChanged},
              again);
    // Every settings field the State copies has its change signal wired above, so edits made
    // elsewhere show here.
    view->setSource([&model, &settings] { return barSystemState(model, settings); });
    return view;
}

} // namespace SoftwarePages

namespace SoftwarePages {

ScreensaversView::State screensaversState(const AppModel &model)
{
    const SoftwareArea &software = model.software();
    ScreensaversView::State s;
    const SoftwareArea::AppInfoList onBar = software.screensaverApps();
    // Tiles come from the store's screensavers and those on the bar. A tile is marked active only
    // when it is installed and the area reports it as the active screensaver.
    s.tiles = ScreensaversView::tiles(software.storeScreensavers(), onBar);
    for (const ScreensaversView::Tile &tile : std::as_const(s.tiles)) {
        if (tile.installed) {
            if (const auto update = software.marketUpdate(tile.package))
                s.marketUpdates.insert(tile.package, *update);
            if (software.isActiveScreensaver(*tile.installed))
                s.active.insert(tile.package);
        }
        if (const OptionalText note = software.staleCatalogueNote(tile.package))
            s.staleNotes.insert(tile.package, *note);
    }
    s.setting = software.screensaver();
    s.appBusy = software.appBusy();
    // Updates are blocked while either an app or a bar app operation is busy, while appBusy alone
    // reflects app operations.
    s.updateBusy = software.appBusy() || software.barAppBusy();
    s.connected = model.link().kind == DiveVezLink::State::Kind::connected;
    s.updateCount = int(software.screensaverUpdates().size());
    s.appStoreError = software.appStoreError();
    return s;
}

PageView *makeScreensavers(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    SoftwareArea &software = model.software();
    QPointer<SoftwareArea> held(&software);
    ScreensaversView::Actions actions;
    actions.refresh = softwarePagesCall(held, &SoftwareArea::refreshAppStore);
    actions.installApp = softwarePagesCall(held, &SoftwareArea::installApp);
    actions.uninstallApp = softwarePagesCall(held, &SoftwareArea::uninstallApp);
    actions.setScreensaver = [held](std::optional<bool> enabled, std::optional<QString> lockTime,
                                    std::optional<DiveVezSession::AppInfo> app) {
        if (held) // the operation, not the setter of the same name
            held->setScreensaver(enabled, lockTime, app);
    };
    // The update list is read from the area at click time, so whatever screensaver updates are
    // known then are installed.
    actions.updateAll = [held] {
        if (held)
            held->updateAll(held->screensaverUpdates());
    };
    // The label comes from a static function, so this action needs no guard on the area.
    actions.lockTimeLabel = [](const QString &code) { return SoftwareArea::lockTimeLabel(code); };
    auto *view = new ScreensaversView(std::move(actions));
    softwarePagesRefreshOn(software, view);
    // Link changes alter connected; every other field follows the software-area signals wired just
    // above.
    refreshOn(model, view, {&AppModel::linkChanged}, [view] { view->scheduleRefresh(); });
    view->setSource([&model] { return screensaversState(model); });
    return view;
}

} // namespace SoftwarePages
