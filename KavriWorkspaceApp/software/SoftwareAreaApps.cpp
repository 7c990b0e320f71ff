// The vendor's catalogue apps on the bar: the refresh of both catalogues and the bar's app
// list, installs followed until the bar reports them, the update lists and removal.
#include "software/SoftwareArea.h"
#include "feeds/PageCatalogue.h"

#include "core/AreaContext.h"
#include "foundation/OnBarThread.h"
#include "protocol/DiderOroError.h"
#include "protocol/FriendlyError.h"
#include "core/shared/VendorHosts.h"

#include <QPointer>

namespace SoftwareAppsDetail {

using StoreAppList = SoftwareArea::StoreAppList;

// The first entry with the package in the app catalogue, then in the screensavers.
std::optional<BarAppStore::StoreApp> catalogueEntry(const StoreAppList &apps, const StoreAppList &screensavers,
                                                    const QString &package)
{
    // A package listed in both catalogues returns its app catalogue entry. That entry sets the
    // target version in performInstall and the version compared in marketUpdate.
    for (const StoreAppList *list : {&apps, &screensavers}) {
        for (const BarAppStore::StoreApp &app : *list) {
            if (app.package == package)
                return app;
        }
    }
    return std::nullopt;
}

bool lists(const StoreAppList &list, const QString &package)
{
    return std::any_of(list.begin(), list.end(), [&](const BarAppStore::StoreApp &app) { return app.package == package; });
}

// Why the catalogue is empty, in a sentence that says what to do: a missing address is no
// marketplace that failed to answer, and the apps on the bar are still listed beside it.
QString marketplaceFailure(const std::exception &error)
{
    // The missing address is recognised only by exact message text, so the thrown error must carry
    // VendorHosts::catalogueNotSet() as its what(). Any other failure gets the generic prefix.
    const QString text = QString::fromUtf8(error.what());
    if (text == VendorHosts::catalogueNotSet()) {
        return QStringLiteral("No address is set for the vendor's catalogue, so only the apps already on the bar are "
                              "listed. Add vendorCatalogueBase (an https:// address) to "
                              "~/.config/tavelmoor/KavriWorkspaceMac.conf, then press Refresh.");
    }
    return QStringLiteral("The marketplace did not answer: ") + text;
}

// A failure of the whole connection, after which asking about the next package is useless.
bool endsSweep(const DiderOroError &error)
{
    // Only a protocol error concerns the one package asked about; every other kind stops
    // refreshPass's status sweep.
    return error.kind() != DiderOroError::Kind::protocolError;
}

} // namespace SoftwareAppsDetail

void SoftwareArea::refreshAppStore()
{
    // With no session nothing happens, and no later pass is queued either.
    if (!m_context.selectedSession())
        return;
    // Any number of calls during a refresh set the same flag, so they fold into a single extra
    // pass.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // The detached coroutine holds a QPointer, so that after each await it can notice the area was
    // destroyed and stop touching members.
    [](QPointer<SoftwareArea> self) -> QCoro::Task<> {
        do {
            // The flag is cleared before the pass, so only calls made during this pass cause
            // another one.
            self->m_refreshAgain = false;
            const std::optional<DiveVezSession> session = self->m_context.selectedSession();
            // A session lost between passes ends the loop, and m_refreshing is still reset below.
            if (!session)
                break;
            auto passing = self->refreshPass(*session);
            co_await std::move(passing);
            // After destruction the coroutine returns without touching m_refreshing, which no
            // longer exists.
            if (!self)
                co_return;
        } while (self->m_refreshAgain);
        self->m_refreshing = false;
    }(this);
}

QCoro::Task<> SoftwareArea::refreshPass(DiveVezSession session)
{
    QPointer<SoftwareArea> self(this);
    StoreAppList apps;
    // A failed app catalogue ends the whole pass. Screensavers, the bar's apps and the statuses
    // then keep their previous values, and the error says why.
    try {
        auto fetching = BarAppStore::fetch(BarAppStore::appsType, hosts(), tls());
        apps = co_await std::move(fetching);
    } catch (const std::exception &error) {
        if (self)
            setAppStoreError(SoftwareAppsDetail::marketplaceFailure(error));
        co_return;
    }
    if (!self)
        co_return;
    setStoreApps(apps);
    // The error is cleared only once the app catalogue has arrived.
    setAppStoreError(std::nullopt);

    try {
        auto fetching = BarAppStore::fetch(BarAppStore::screensaversType, hosts(), tls());
        StoreAppList screensavers = co_await std::move(fetching);
        if (!self)
            co_return;
        setStoreScreensavers(screensavers);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setAppStoreError(QStringLiteral("The screensaver catalogue did not answer: ") + QString::fromUtf8(error.what()));
    }

    auto listing = reloadBarApps(session);
    co_await std::move(listing);
    if (!self)
        co_return;
    // Runs after the bar's list is reloaded, from whatever list that left.
    refreshTurnedOffApps();

    auto reading = readScreensaverSetting(session);
    const OptionalScreensaver config = co_await std::move(reading);
    if (!self)
        co_return;
    if (config) // a failed read leaves the old value
        setScreensaver(config);

    // Uses this pass's apps plus the current screensaver list, which is the old one when its fetch
    // failed. Each status is read on the bar I/O thread, one package after another.
    const StoreAppList packages = apps + m_storeScreensavers;
    for (const BarAppStore::StoreApp &app : packages) {
        try {
            const QString package = app.package;
            const std::function<QCoro::Task<DiveVezSession::AppStatus>()> ask = [session, package] {
                return session.appStatus(package);
            };
            auto asking = onBarThread(*m_context.barIo, ask);
            const DiveVezSession::AppStatus status = co_await std::move(asking);
            if (!self)
                co_return;
            setAppStatusOf(package, status);
        } catch (const DiderOroError &error) {
            // A protocol error skips only this package. Any other DiderOroError kind, or any other
            // exception, ends the sweep, and statuses already set stay set.
            if (!self || SoftwareAppsDetail::endsSweep(error))
                co_return;
        } catch (const std::exception &) {
            co_return;
        }
    }
}

QCoro::Task<> SoftwareArea::reloadBarApps(DiveVezSession session)
{
    QPointer<SoftwareArea> self(this);
    try {
        const std::function<QCoro::Task<QList<DiveVezSession::AppInfo>>()> list = [session] { return session.listApps(); };
        auto listing = onBarThread(*m_context.barIo, list);
        const AppInfoList apps = co_await std::move(listing);
        if (self)
            setBarApps(apps);
    } catch (const std::exception &) {
        // The old list stays.
    }
}

void SoftwareArea::installApp(QString package, QString name)
{
    // Only one app operation runs at a time. The returned task is started and its result is not
    // used.
    if (m_appBusy)
        return;
    performInstall(std::move(package), std::move(name));
}

QCoro::Task<bool> SoftwareArea::performInstall(QString package, QString name)
{
    using namespace SoftwareAppsDetail;
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        co_return false;
    setAppBusy(package);
    QPointer<SoftwareArea> self(this);
    // Screensaver type only when the package is in the screensaver catalogue alone. For example, a
    // package listed in both catalogues installs as an app.
    const qint64 appType = lists(m_storeScreensavers, package) && !lists(m_storeApps, package)
                               ? BarAppStore::screensaversType
                               : BarAppStore::appsType;
    try {
        const std::function<QCoro::Task<QString>()> install = [session, package, appType] {
            return session->installApp(package, appType);
        };
        auto installing = onBarThread(*m_context.barIo, install);
        // The text returned by installApp is not used; success is judged by the polls below.
        co_await std::move(installing);
    } catch (const std::exception &error) {
        if (self) {
            setAppStoreError(QStringLiteral("Install failed: ") + FriendlyError::text(error));
            setAppBusy(std::nullopt);
        }
        co_return false;
    }
    if (!self)
        co_return false;
    m_context.say(QStringLiteral("Bar: installing ") + name + QStringLiteral("…"));

    const std::optional<BarAppStore::StoreApp> entry = catalogueEntry(m_storeApps, m_storeScreensavers, package);
    // A package missing from both catalogues targets 0, so any installed status counts as reached.
    const qint64 target = entry ? entry->versionCode : 0;
    // The version code before the install, so that a reinstall of the same file can be told apart
    // from an upgrade.
    const qint64 earlier = m_appStatus.contains(package) ? m_appStatus.value(package).versionCode : 0;
    // Reads m_appStatus at call time, so it sees each status the polls store.
    const auto reached = [&] {
        const auto it = m_appStatus.constFind(package);
        return it != m_appStatus.constEnd() && it->installed && it->versionCode >= target;
    };

    // 20 polls 3 s apart give the one minute named in the failure message. Each pause ends early
    // when the area goes.
    for (int poll = 0; poll < installPolls; ++poll) {
        auto pausing = m_pauses.sleep(installPollSeconds);
        co_await std::move(pausing);
        if (!self)
            co_return false;
        try {
            const std::function<QCoro::Task<DiveVezSession::AppStatus>()> ask = [session, package] {
                return session->appStatus(package);
            };
            auto asking = onBarThread(*m_context.barIo, ask);
            const DiveVezSession::AppStatus status = co_await std::move(asking);
            if (!self)
                co_return false;
            setAppStatusOf(package, status);
            if (reached())
                break;
        } catch (const std::exception &) {
            // A failed status read only costs this poll; polling goes on.
            if (!self)
                co_return false;
        }
    }

    bool installed = false;
    const std::optional<DiveVezSession::AppStatus> status =
        m_appStatus.contains(package) ? std::optional(m_appStatus.value(package)) : std::nullopt;
    if (reached()) {
        // status is set here, since reached() needs an entry for the package.
        m_context.say(QStringLiteral("Bar: ") + name + QStringLiteral(" installed (") + status->versionName + QStringLiteral(")."));
        auto listing = reloadBarApps(*session);
        co_await std::move(listing);
        // The install was reached before the area went away, so the result is still true.
        if (!self)
            co_return true;
        installed = true;
    } else if (entry && status && status->installed && status->versionCode == earlier && earlier > 0) {
        VersionCodeMap stale = m_staleCatalogue;
        stale.insert(package, target);
        setStaleCatalogue(stale);
        setAppStoreError(name + QStringLiteral(": the marketplace lists ") + entry->versionName
                         + QStringLiteral(", but the file it serves is still ") + status->versionName
                         + QStringLiteral(", so the bar installed that again. There is nothing newer to get until the vendor fixes the entry."));
    } else {
        setAppStoreError(name + QStringLiteral(" did not report as installed within a minute. The bar installs one app at a time and needs internet access for the download."));
    }
    // Every path that reaches here clears the busy mark, whether the install succeeded or not.
    setAppBusy(std::nullopt);
    co_return installed;
}

void SoftwareArea::updateAll(UpdateList list)
{
    // The busy check applies only to starting the batch. Each performInstall sets and clears the
    // busy mark itself, so the installs run strictly one after another.
    if (m_appBusy || list.isEmpty())
        return;
    [](QPointer<SoftwareArea> self, UpdateList list) -> QCoro::Task<> {
        int updated = 0;
        for (const Update &update : list) {
            auto installing = self->performInstall(update.package, update.name);
            const bool ok = co_await std::move(installing);
            if (!self)
                co_return;
            updated += ok ? 1 : 0;
        }
        // For example, 2 successes out of 3 reads "Bar: 2 of 3 apps updated."; a list of one reads
        // "app".
        self->m_context.say(QStringLiteral("Bar: %1 of %2 app%3 updated.")
                                .arg(updated)
                                .arg(list.size())
                                .arg(list.size() == 1 ? QString() : QStringLiteral("s")));
    }(this, std::move(list));
}

void SoftwareArea::updateApps()
{
    // Only non-screensaver marketplace updates are included. The companion updates start right
    // after this returns, without waiting for these installs to finish.
    updateAll(appMarketUpdates());
    const QStringList companions = quillmorUpdates();
    if (!companions.isEmpty())
        updateBarApps(companions);
}

void SoftwareArea::uninstallApp(QString package, QString name)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session || m_appBusy)
        return;
    setAppBusy(package);
    // Removes the app, re-reads its status (ignoring failures), reloads the bar's list, then
    // reports. A refusal by the bar still reloads the list before it is reported.
    [](QPointer<SoftwareArea> self, DiveVezSession session, QString package, QString name) -> QCoro::Task<> {
        bool accepted = false;
        try {
            const std::function<QCoro::Task<bool>()> remove = [session, package] { return session.uninstallApp(package); };
            auto removing = onBarThread(*self->m_context.barIo, remove);
            // False means the bar answered but refused, which is reported differently from a
            // thrown failure.
            accepted = co_await std::move(removing);
        } catch (const std::exception &error) {
            if (self) {
                self->setAppStoreError(QStringLiteral("Uninstall failed: ") + FriendlyError::text(error));
                self->setAppBusy(std::nullopt);
            }
            co_return;
        }
        if (!self)
            co_return;
        try {
            const std::function<QCoro::Task<DiveVezSession::AppStatus>()> ask = [session, package] {
                return session.appStatus(package);
            };
            auto asking = onBarThread(*self->m_context.barIo, ask);
            const DiveVezSession::AppStatus status = co_await std::move(asking);
            if (self)
                self->setAppStatusOf(package, status);
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        auto listing = self->reloadBarApps(session);
        co_await std::move(listing);
        if (!self)
            co_return;
        if (accepted) {
            self->m_context.say(QStringLiteral("Bar: ") + name + QStringLiteral(" removed."));
            self->setAppStoreError(std::nullopt);
        } else {
            self->m_context.say(QStringLiteral("Bar: could not remove ") + name + QStringLiteral("."));
            self->setAppStoreError(QStringLiteral("The bar refused to remove ") + name + QStringLiteral("."));
        }
        self->setAppBusy(std::nullopt);
    }(this, *session, std::move(package), std::move(name));
}

std::optional<BarAppStore::StoreApp> SoftwareArea::marketUpdate(const QString &package) const
{
    const std::optional<BarAppStore::StoreApp> entry =
        SoftwareAppsDetail::catalogueEntry(m_storeApps, m_storeScreensavers, package);
    const auto status = m_appStatus.constFind(package);
    // Both a catalogue entry and a known status on the bar are needed.
    if (!entry || status == m_appStatus.constEnd())
        return std::nullopt;
    const auto stale = m_staleCatalogue.constFind(package);
    // A stale mark hides only the exact version it recorded. For example, with stale 58 a listing
    // of 58 gives nothing, while a new listing of 59 is offered again.
    if (stale != m_staleCatalogue.constEnd() && *stale == entry->versionCode)
        return std::nullopt;
    // Codes below 1, meaning not installed or unknown, are never offered. Installed 57 with a
    // listing of 58 gives the entry.
    if (status->versionCode >= 1 && status->versionCode < entry->versionCode)
        return entry;
    return std::nullopt;
}

SoftwareArea::UpdateList SoftwareArea::marketUpdates() const
{
    UpdateList list;
    // Follows the bar's list order, so only packages the bar lists can appear.
    for (const DiveVezSession::AppInfo &app : m_barApps) {
        if (marketUpdate(app.packageName))
            list.append({app.packageName, app.appName});
    }
    return list;
}

namespace SoftwareAppsDetail {

// The updates whose first bar app with that package is (or is not) a screensaver.
SoftwareArea::UpdateList updatesOfKind(const SoftwareArea::UpdateList &updates,
                                       const SoftwareArea::AppInfoList &barApps, bool screensavers)
{
    SoftwareArea::UpdateList list;
    // Updates whose package is missing from the bar's list are dropped from both kinds.
    for (const SoftwareArea::Update &update : updates) {
        const auto app = std::find_if(barApps.begin(), barApps.end(),
                                      [&](const DiveVezSession::AppInfo &a) { return a.packageName == update.package; });
        if (app != barApps.end() && app->isScreensaver == screensavers)
            list.append(update);
    }
    return list;
}

} // namespace SoftwareAppsDetail

SoftwareArea::UpdateList SoftwareArea::appMarketUpdates() const
{
    return SoftwareAppsDetail::updatesOfKind(marketUpdates(), m_barApps, false);
}

SoftwareArea::UpdateList SoftwareArea::screensaverUpdates() const
{
    return SoftwareAppsDetail::updatesOfKind(marketUpdates(), m_barApps, true);
}

QStringList SoftwareArea::quillmorUpdates() const
{
    QStringList pages;
    // Uses barAppNeedsUpdate for each page in PageCatalogue order.
    for (const PageInfo &row : PageCatalogue::all()) {
        if (barAppNeedsUpdate(row.id))
            pages.append(row.id);
    }
    return pages;
}

OptionalText SoftwareArea::staleCatalogueNote(const QString &package) const
{
    const std::optional<BarAppStore::StoreApp> entry =
        SoftwareAppsDetail::catalogueEntry(m_storeApps, m_storeScreensavers, package);
    const auto status = m_appStatus.constFind(package);
    const auto stale = m_staleCatalogue.constFind(package);
    // A note appears only while the stale mark equals the version listed now; once the listing
    // moves on, the note goes.
    if (!entry || status == m_appStatus.constEnd() || stale == m_staleCatalogue.constEnd() || *stale != entry->versionCode)
        return std::nullopt;
    return QStringLiteral("marketplace lists ") + entry->versionName + QStringLiteral(", its file is ") + status->versionName;
}
