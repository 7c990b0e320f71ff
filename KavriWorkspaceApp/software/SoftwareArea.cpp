/*
 * Holds the software area's published state and the helpers that its other source files share.
 * Each setter hands its member to Published::assign together with that member's change signal. The
 * stale catalogue versions are loaded from the user defaults when the area is built, and written
 * back whole on each assignment. adbForBar, hosts and tls derive the bar's ADB bridge, the vendor
 * hosts and the TLS setup from the seams. setAppStatusOf changes one package's status by replacing
 * the whole map.
 */
#include "software/SoftwareArea.h"

#include "core/AreaContext.h"
#include "core/Published.h"
#include "core/shared/AdbBridge.h"

#include <QSettings>
#include <QVariantMap>

namespace {

// The user-defaults key under which the stale versions are kept between runs.
const QString staleCatalogueKey = QStringLiteral("staleCatalogue");

// "staleCatalogue" as a map of text to whole number; anything of another shape is empty.
SoftwareArea::VersionCodeMap readVersionCodes(const QVariant &stored)
{
    SoftwareArea::VersionCodeMap codes;
    // A stored value that cannot be read as a map, including one that is absent, gives no stale
    // versions.
    if (!stored.canConvert<QVariantMap>())
        return codes;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const qint64 code = it.value().toLongLong(&ok);
        // One bad value empties the whole map, not just its own entry: {"a": 58, "b": "x"} gives
        // none. Text values are refused even when they hold digits, so "58" stored as text counts
        // as bad.
        if (!ok || it.value().typeId() == QMetaType::QString)
            return {};
        codes.insert(it.key(), code);
    }
    return codes;
}

// The shape readVersionCodes accepts back: each code is stored as a number, never as text.
QVariantMap variantOf(const SoftwareArea::VersionCodeMap &codes)
{
    QVariantMap map;
    for (auto it = codes.begin(); it != codes.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

SoftwareArea::SoftwareArea(const AreaContext &context, const Seams &seams, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_seams(seams)
    , m_staleCatalogue(readVersionCodes(context.defaults->value(staleCatalogueKey)))
{
}

SoftwareArea::~SoftwareArea() = default;

std::optional<AdbBridge> SoftwareArea::adbForBar() const
{
    // Both the ADB tool and an address for the selected bar's serial number are needed; if either
    // is missing the result is none. The tool is searched for even when no bar is selected.
    const std::optional<QString> tool = AdbBridge::find(m_seams.adbCandidates);
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<QString> address = bar ? m_context.address(bar->serialNo) : std::nullopt;
    if (!tool || !address)
        return std::nullopt;
    return AdbBridge{*tool, *address};
}

VendorHosts SoftwareArea::hosts() const
{
    // A host set in the seams wins. Otherwise the user defaults are read again on each call, so a
    // changed address takes effect on the next fetch.
    return m_seams.hosts ? *m_seams.hosts : VendorHosts::fromUserDefaults();
}

QSslConfiguration SoftwareArea::tls() const
{
    return m_seams.tls ? *m_seams.tls : QSslConfiguration::defaultConfiguration();
}

void SoftwareArea::setAppStatusOf(const QString &package, const DiveVezSession::AppStatus &status)
{
    // Copies the map, changes the one entry and assigns the whole map, so appStatusChanged fires
    // only when that package's status actually differs.
    AppStatusMap statuses = m_appStatus;
    statuses.insert(package, status);
    setAppStatus(statuses);
}

void SoftwareArea::setStaleCatalogue(const VersionCodeMap &value)
{
    // The defaults are written before the comparison, so they are rewritten even when the value
    // equals the current one.
    m_context.defaults->setValue(staleCatalogueKey, variantOf(value));
    Published::assign(this, m_staleCatalogue, value, &SoftwareArea::staleCatalogueChanged);
}

void SoftwareArea::setSelectedApp(const OptionalText &value) { Published::assign(this, m_selectedApp, value, &SoftwareArea::selectedAppChanged); }
void SoftwareArea::setBarApps(const AppInfoList &value) { Published::assign(this, m_barApps, value, &SoftwareArea::barAppsChanged); }
void SoftwareArea::setTurnedOffApps(const TextSet &value) { Published::assign(this, m_turnedOffApps, value, &SoftwareArea::turnedOffAppsChanged); }
void SoftwareArea::setUnlistedBarApps(const TextMap &value) { Published::assign(this, m_unlistedBarApps, value, &SoftwareArea::unlistedBarAppsChanged); }
void SoftwareArea::setStoreApps(const StoreAppList &value) { Published::assign(this, m_storeApps, value, &SoftwareArea::storeAppsChanged); }
void SoftwareArea::setStoreScreensavers(const StoreAppList &value) { Published::assign(this, m_storeScreensavers, value, &SoftwareArea::storeScreensaversChanged); }
void SoftwareArea::setAppStatus(const AppStatusMap &value) { Published::assign(this, m_appStatus, value, &SoftwareArea::appStatusChanged); }
void SoftwareArea::setAppBusy(const OptionalText &value) { Published::assign(this, m_appBusy, value, &SoftwareArea::appBusyChanged); }
void SoftwareArea::setAppStoreError(const OptionalText &value) { Published::assign(this, m_appStoreError, value, &SoftwareArea::appStoreErrorChanged); }
void SoftwareArea::setBarAppError(const OptionalText &value) { Published::assign(this, m_barAppError, value, &SoftwareArea::barAppErrorChanged); }
void SoftwareArea::setBarSoftware(const BarSoftwareStatus &value) { Published::assign(this, m_barSoftware, value, &SoftwareArea::barSoftwareChanged); }
void SoftwareArea::setBarSoftwareBusy(const OptionalText &value) { Published::assign(this, m_barSoftwareBusy, value, &SoftwareArea::barSoftwareBusyChanged); }
void SoftwareArea::setScreensaver(const OptionalScreensaver &value) { Published::assign(this, m_screensaver, value, &SoftwareArea::screensaverChanged); }
void SoftwareArea::setBarAppBusy(const OptionalText &value) { Published::assign(this, m_barAppBusy, value, &SoftwareArea::barAppBusyChanged); }
