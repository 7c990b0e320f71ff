#include "core/AppModel.h"

#include "protocol/ActiveLink.h"
#include "foundation/BarIoThread.h"
#include "hub/BarPages.h"
#include "app/BrowserConfirmation.h"
#include "foundation/CancelToken.h"
#include "foundation/ImageCodec.h"
#include "core/MacAudio.h"
#include "foundation/SecretAccount.h"
#include "foundation/Timing.h"
#include "foundation/WakeSignal.h"
#include "foundation/WireLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QSettings>

namespace {

const QString showActivityKey = QStringLiteral("showActivity");
const QString staleCatalogueKey = QStringLiteral("staleCatalogue");
std::optional<QString> firstCubeSerial(const QList<AttachedModule> &modules)
{
    const std::optional<AttachedModule> cube = AttachedModule::firstDezeRude(modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
}

// "staleCatalogue" as a map of text to whole number; anything of another shape is empty.
AppModel::VersionCodeMap readVersionCodes(const QVariant &stored)
{
    AppModel::VersionCodeMap codes;
    if (!stored.canConvert<QVariantMap>())
        return codes;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const qint64 code = it.value().toLongLong(&ok);
        if (!ok || it.value().typeId() == QMetaType::QString)
            return {};
        codes.insert(it.key(), code);
    }
    return codes;
}

QVariantMap variantOf(const AppModel::VersionCodeMap &codes)
{
    QVariantMap map;
    for (auto it = codes.begin(); it != codes.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

AppModel::AppModel()
    : AppModel(Environment{})
{
}

AppModel::AppModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_store(m_env.store ? m_env.store : &Store::shared())
    , m_defaults(m_env.defaults ? m_env.defaults : &Store::standardDefaults())
    , m_ownBarIo(m_env.barIo ? nullptr : std::make_unique<BarIoThread>())
    , m_barIo(m_env.barIo ? m_env.barIo : m_ownBarIo.get())
    , m_musicWake(std::make_unique<WakeSignal>())
    , m_presenceWake(std::make_unique<WakeSignal>())
    , m_barPages(std::make_unique<BarPages>())
    , m_activeLink(std::make_unique<ActiveLink>(*m_barIo))
    , m_musicPollTask(std::make_unique<LoopHandle>())
    , m_barFirewallTask(std::make_unique<LoopHandle>())
    , m_coverRefreshTask(std::make_unique<LoopHandle>())
    , m_claudeWatchTask(std::make_unique<LoopHandle>())
    , m_barDataTask(std::make_unique<LoopHandle>())
    , m_presenceTask(std::make_unique<LoopHandle>())
    , m_barCycleTask(std::make_unique<LoopHandle>())
    , m_themeTask(std::make_unique<LoopHandle>())
{
    // The real thing wherever the environment leaves a hook empty.
    if (!m_env.diskUsedPercent)
        m_env.diskUsedPercent = [] { return diskUsedPercentOf(QDir::homePath()); };
    if (!m_env.runMusicScript)
        m_env.runMusicScript = [](const QString &script) { AppleMusic::run(script); };
    if (!m_env.confirmBrowser)
        m_env.confirmBrowser = &BrowserConfirmation::ask;
    if (!m_env.openUrl)
        m_env.openUrl = &QDesktopServices::openUrl;

    // Initial values read from outside; no change rule runs for them.
    m_paired = m_store->pairedDiveVezs();
    m_showActivity = m_defaults->value(showActivityKey).toBool();
    m_staleCatalogue = readVersionCodes(m_defaults->value(staleCatalogueKey));
    m_linearKey = m_store->loadSecret(QStringLiteral("linear")).value_or(QString());
    m_aisstreamKey = m_store->loadSecret(QStringLiteral("aisstream")).value_or(QString());
    m_whiskystatsKey = m_store->loadSecret(QStringLiteral("whiskystats")).value_or(QString());

    connect(m_activeLink.get(), &ActiveLink::stateChanged, this, [this](const DiveVezLink::State &state) {
        setLink(state);
        if (state.kind == DiveVezLink::State::Kind::connected) {
            showQuillmorPageIfPublished();
            afterBarConnected();
        }
    });

    registerPushAnswers();
    startUp();
}

AppModel::~AppModel()
{
    // The link goes before the bar I/O thread it runs on.
    m_activeLink.reset();
}

// Selects the first paired bar (the selection is never kept between runs), restores its
// modules, starts the link and reports the secret migration.
void AppModel::startUp()
{
    if (!m_paired.isEmpty())
        setSelectedSerial(m_paired.first().serialNo);
    loadCachedModules();
    startLink();
    reportSecretMigration();
}

// ---- Change rules

void AppModel::setSelectedSerial(const OptionalText &value)
{
    if (m_selectedSerial == value)
        return;
    m_selectedSerial = value;
    Q_EMIT selectedSerialChanged();
    startLink();
    m_barPages->setPushedConfig(std::nullopt);
    m_barPages->configWake().signal();
}

void AppModel::setModules(const QList<AttachedModule> &value)
{
    const std::optional<QString> cubeBefore = firstCubeSerial(m_modules);
    assign(m_modules, value, &AppModel::modulesChanged);
    if (firstCubeSerial(m_modules) != cubeBefore)
        resumeCubeRotation();
}

void AppModel::setNav(NavItem value)
{
    if (m_nav == value)
        return;
    m_nav = value;
    Q_EMIT navChanged();
    m_musicWake->signal();
}

void AppModel::setSelectedAddon(Theme value)
{
    if (m_selectedAddon == value)
        return;
    m_selectedAddon = value;
    Q_EMIT selectedAddonChanged();
    m_musicWake->signal();
}

void AppModel::setShowActivity(bool value)
{
    m_defaults->setValue(showActivityKey, value);
    assign(m_showActivity, value, &AppModel::showActivityChanged);
}

void AppModel::setStaleCatalogue(const VersionCodeMap &value)
{
    m_defaults->setValue(staleCatalogueKey, variantOf(value));
    assign(m_staleCatalogue, value, &AppModel::staleCatalogueChanged);
}

void AppModel::setLinearKey(const QString &value)
{
    m_store->saveSecret(value, QStringLiteral("linear"), true);
    assign(m_linearKey, value, &AppModel::linearKeyChanged);
}

void AppModel::setAisstreamKey(const QString &value)
{
    m_store->saveSecret(value, QStringLiteral("aisstream"), true);
    assign(m_aisstreamKey, value, &AppModel::aisstreamKeyChanged);
}

void AppModel::setWhiskystatsKey(const QString &value)
{
    m_store->saveSecret(value, QStringLiteral("whiskystats"), true);
    assign(m_whiskystatsKey, value, &AppModel::whiskystatsKeyChanged);
}

// ---- Plain setters

void AppModel::setDiscovered(const QList<DiveVez> &value) { assign(m_discovered, value, &AppModel::discoveredChanged); }
void AppModel::setPaired(const PairedList &value) { assign(m_paired, value, &AppModel::pairedChanged); }
void AppModel::setSelectedModuleSerial(const OptionalText &value) { assign(m_selectedModuleSerial, value, &AppModel::selectedModuleSerialChanged); }
void AppModel::setIsScanning(bool value) { assign(m_isScanning, value, &AppModel::isScanningChanged); }
void AppModel::setIsWorking(bool value) { assign(m_isWorking, value, &AppModel::isWorkingChanged); }
void AppModel::setStatusLine(const QString &value) { assign(m_statusLine, value, &AppModel::statusLineChanged); }
void AppModel::setLog(const QList<LogEntry> &value) { assign(m_log, value, &AppModel::logChanged); }
void AppModel::setPairingPrompt(const OptionalText &value) { assign(m_pairingPrompt, value, &AppModel::pairingPromptChanged); }
void AppModel::setShowingAddIP(bool value) { assign(m_showingAddIP, value, &AppModel::showingAddIPChanged); }
void AppModel::setShowingConnect(bool value) { assign(m_showingConnect, value, &AppModel::showingConnectChanged); }
void AppModel::setScanStartedAt(const OptionalTime &value) { assign(m_scanStartedAt, value, &AppModel::scanStartedAtChanged); }
void AppModel::setPairingStartedAt(const OptionalTime &value) { assign(m_pairingStartedAt, value, &AppModel::pairingStartedAtChanged); }
void AppModel::setSelectedApp(const OptionalText &value) { assign(m_selectedApp, value, &AppModel::selectedAppChanged); }
void AppModel::setNowPlaying(const AppleMusic::NowPlaying &value) { assign(m_nowPlaying, value, &AppModel::nowPlayingChanged); }
void AppModel::setLastWeather(const OptionalWeather &value) { assign(m_lastWeather, value, &AppModel::lastWeatherChanged); }
void AppModel::setThemeRunning(bool value) { assign(m_themeRunning, value, &AppModel::themeRunningChanged); }
void AppModel::setCurrentThemeLabel(const QString &value) { assign(m_currentThemeLabel, value, &AppModel::currentThemeLabelChanged); }
void AppModel::setDivevezPages(const PageList &value) { assign(m_divevezPages, value, &AppModel::divevezPagesChanged); }
void AppModel::setBarApps(const AppInfoList &value) { assign(m_barApps, value, &AppModel::barAppsChanged); }
void AppModel::setTurnedOffApps(const TextSet &value) { assign(m_turnedOffApps, value, &AppModel::turnedOffAppsChanged); }
void AppModel::setUnlistedBarApps(const TextMap &value) { assign(m_unlistedBarApps, value, &AppModel::unlistedBarAppsChanged); }
void AppModel::setStoreApps(const StoreAppList &value) { assign(m_storeApps, value, &AppModel::storeAppsChanged); }
void AppModel::setStoreScreensavers(const StoreAppList &value) { assign(m_storeScreensavers, value, &AppModel::storeScreensaversChanged); }
void AppModel::setAppStatus(const AppStatusMap &value) { assign(m_appStatus, value, &AppModel::appStatusChanged); }
void AppModel::setAppBusy(const OptionalText &value) { assign(m_appBusy, value, &AppModel::appBusyChanged); }
void AppModel::setAppStoreError(const OptionalText &value) { assign(m_appStoreError, value, &AppModel::appStoreErrorChanged); }
void AppModel::setBarAppError(const OptionalText &value) { assign(m_barAppError, value, &AppModel::barAppErrorChanged); }
void AppModel::setAdbStatus(const AdbStatus &value) { assign(m_adbStatus, value, &AppModel::adbStatusChanged); }
void AppModel::setAdbBusy(bool value) { assign(m_adbBusy, value, &AppModel::adbBusyChanged); }
void AppModel::setBarSoftware(const BarSoftwareStatus &value) { assign(m_barSoftware, value, &AppModel::barSoftwareChanged); }
void AppModel::setBarSoftwareBusy(const OptionalText &value) { assign(m_barSoftwareBusy, value, &AppModel::barSoftwareBusyChanged); }
void AppModel::setBarHome(const BarHomeStatus &value) { assign(m_barHome, value, &AppModel::barHomeChanged); }
void AppModel::setBarHomeBusy(const OptionalText &value) { assign(m_barHomeBusy, value, &AppModel::barHomeBusyChanged); }
void AppModel::setScreensaver(const OptionalScreensaver &value) { assign(m_screensaver, value, &AppModel::screensaverChanged); }
void AppModel::setLink(const LinkState &value) { assign(m_link, value, &AppModel::linkChanged); }
void AppModel::setBarFirewall(const BarFirewallState &value) { assign(m_barFirewall, value, &AppModel::barFirewallChanged); }
void AppModel::setBarFirewallWanted(bool value) { m_barFirewallWanted = value; }
void AppModel::setLastBarBootID(const OptionalText &value) { m_lastBarBootID = value; }
void AppModel::setPushCount(qint64 value) { m_pushCount = value; }
void AppModel::setLastKnobVolume(const OptionalInt &value) { assign(m_lastKnobVolume, value, &AppModel::lastKnobVolumeChanged); }
void AppModel::setLastPublishedVivoLayers(int value) { m_lastPublishedVivoLayers = value; }
void AppModel::setVivoWiFi(const ModuleWiFiMap &value) { assign(m_vivoWiFi, value, &AppModel::vivoWiFiChanged); }
void AppModel::setDoctorItems(const QList<DoctorItem> &value) { assign(m_doctorItems, value, &AppModel::doctorItemsChanged); }
void AppModel::setDoctorRunning(bool value) { assign(m_doctorRunning, value, &AppModel::doctorRunningChanged); }
void AppModel::setDoctorRanAt(const OptionalTime &value) { assign(m_doctorRanAt, value, &AppModel::doctorRanAtChanged); }
void AppModel::setLastPushAt(const OptionalTime &value) { m_lastPushAt = value; }
void AppModel::setLastVolumePushAt(const OptionalTime &value) { m_lastVolumePushAt = value; }
void AppModel::setVivoLayerNames(const QStringList &value) { assign(m_vivoLayerNames, value, &AppModel::vivoLayerNamesChanged); }
void AppModel::setVivoLayerImages(const LayerImageMap &value) { assign(m_vivoLayerImages, value, &AppModel::vivoLayerImagesChanged); }
void AppModel::setVivoLayerShowing(const OptionalInt &value) { assign(m_vivoLayerShowing, value, &AppModel::vivoLayerShowingChanged); }
void AppModel::setVivoWidgetShowing(const OptionalInt &value) { assign(m_vivoWidgetShowing, value, &AppModel::vivoWidgetShowingChanged); }
void AppModel::setVivoScreenOn(const OptionalBool &value) { assign(m_vivoScreenOn, value, &AppModel::vivoScreenOnChanged); }
void AppModel::setVivoWiFiState(const OptionalInt &value) { assign(m_vivoWiFiState, value, &AppModel::vivoWiFiStateChanged); }
void AppModel::setDeviceStateAt(const OptionalTime &value) { assign(m_deviceStateAt, value, &AppModel::deviceStateAtChanged); }
void AppModel::setCubeProgress(const StepProgress &value) { assign(m_cubeProgress, value, &AppModel::cubeProgressChanged); }
void AppModel::setPageProgress(const StepProgress &value) { assign(m_pageProgress, value, &AppModel::pageProgressChanged); }
void AppModel::setLastCubeSentAt(const OptionalTime &value) { assign(m_lastCubeSentAt, value, &AppModel::lastCubeSentAtChanged); }
void AppModel::setLinearError(const OptionalText &value) { assign(m_linearError, value, &AppModel::linearErrorChanged); }
void AppModel::setLastCubeDigest(const OptionalBytes &value) { m_lastCubeDigest = value; }
void AppModel::setLastStaleModuleRestart(const OptionalTime &value) { m_lastStaleModuleRestart = value; }
void AppModel::setBarDataURL(const OptionalText &value) { assign(m_barDataURL, value, &AppModel::barDataURLChanged); }
void AppModel::setBarDataError(const OptionalText &value) { assign(m_barDataError, value, &AppModel::barDataErrorChanged); }
void AppModel::setBarAppBusy(const OptionalText &value) { assign(m_barAppBusy, value, &AppModel::barAppBusyChanged); }
void AppModel::setLastPresenceAt(const OptionalTime &value) { m_lastPresenceAt = value; }
void AppModel::setBarScreenOn(const OptionalBool &value) { assign(m_barScreenOn, value, &AppModel::barScreenOnChanged); }
void AppModel::setBarCycleStatus(const QString &value) { assign(m_barCycleStatus, value, &AppModel::barCycleStatusChanged); }
void AppModel::setPresenceStatus(const QString &value) { assign(m_presenceStatus, value, &AppModel::presenceStatusChanged); }
void AppModel::setLastPagePublishedAt(const OptionalTime &value) { assign(m_lastPagePublishedAt, value, &AppModel::lastPagePublishedAtChanged); }
void AppModel::setLastCoverRefreshAt(const OptionalTime &value) { assign(m_lastCoverRefreshAt, value, &AppModel::lastCoverRefreshAtChanged); }
void AppModel::setShowingVivoWiFi(bool value) { assign(m_showingVivoWiFi, value, &AppModel::showingVivoWiFiChanged); }
void AppModel::setVivoLayerIndex(int value) { m_vivoLayerIndex = value; }
void AppModel::setCurrentPageId(const OptionalText &value) { assign(m_currentPageId, value, &AppModel::currentPageIdChanged); }
void AppModel::setLocationCache(const std::optional<LocationCache> &value) { m_locationCache = value; }
void AppModel::setLocationFailure(const std::optional<LocationFailure> &value) { m_locationFailure = value; }
void AppModel::setBrowserRequestPending(const OptionalText &value) { m_browserRequestPending = value; }
void AppModel::setAddressChecks(const TextSet &value) { m_addressChecks = value; }

MacAudio &AppModel::audio() const
{
    // The shared controller is made on first use: it starts following the sound server.
    return m_env.audio ? *m_env.audio : MacAudio::shared();
}

// ---- Derived state

std::optional<Store::PairedDiveVez> AppModel::selectedDiveVez() const
{
    if (!m_selectedSerial)
        return std::nullopt;
    for (const Store::PairedDiveVez &bar : m_paired) {
        if (bar.serialNo == *m_selectedSerial)
            return bar;
    }
    return std::nullopt;
}

std::optional<AttachedModule> AppModel::selectedModule() const
{
    for (const AttachedModule &module : m_modules) {
        if (m_selectedModuleSerial && module.serial == *m_selectedModuleSerial)
            return module;
    }
    return std::nullopt;
}

bool AppModel::cubeOffline() const
{
    return m_vivoWiFiState && *m_vivoWiFiState != 1;
}

bool AppModel::cubePackageStale() const
{
    return cubeOffline() && m_lastCubeSentAt.has_value();
}

// ---- Reporting and lookups

void AppModel::say(const QString &text)
{
    setStatusLine(text);
    if (WireLog::shared().enabled()) {
        QList<LogEntry> entries = m_log;
        entries.prepend(LogEntry{QUuid::createUuid(), Timing::now(), text});
        if (entries.size() > maxLogEntries)
            entries.resize(maxLogEntries);
        setLog(entries);
    } else if (!m_log.isEmpty()) {
        setLog({});
    }
}

DiveVezSession AppModel::sessionFor(const QString &ip, const QString &token, const std::optional<QString> &pin) const
{
    return DiveVezSession(ip, token, pin, m_env.controlPort, m_env.uploadPort);
}

std::optional<DiveVezSession> AppModel::session(const Store::PairedDiveVez &bar)
{
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(bar.serialNo));
    if (!token || token->isEmpty())
        return std::nullopt;
    const QString ip = address(bar.serialNo).value_or(bar.lastIp);
    return sessionFor(ip, *token, m_store->certPin(bar.serialNo));
}

std::optional<QString> AppModel::address(const QString &serial)
{
    std::optional<QString> found;
    for (const DiveVez &bar : m_discovered) {
        if (bar.serialNo == serial) {
            found = bar.ip;
            break;
        }
    }
    std::optional<Store::PairedDiveVez> paired;
    for (const Store::PairedDiveVez &bar : m_paired) {
        if (bar.serialNo == serial) {
            paired = bar;
            break;
        }
    }
    if (!paired)
        return found;
    if (!found || *found == paired->lastIp)
        return paired->lastIp;
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(serial));
    const bool hasToken = token && !token->isEmpty();
    if (paired->certSHA256 && hasToken) {
        confirmAddress(*found, *paired);
        return paired->lastIp;
    }
    if (hasToken) {
        // A token without a pin (older files only) must never go to an address that
        // nobody has checked: keep the stored one and ask for a new pairing, once per
        // address until the next scan.
        const QString key = serial + u'@' + *found;
        if (!m_addressChecks.contains(key)) {
            m_addressChecks.insert(key);
            say(QStringLiteral("A discovery reply names %1 at %2, but it was paired without a pinned certificate — pair it again to use the new address.")
                    .arg(paired->name, *found));
        }
        return paired->lastIp;
    }
    return found;
}

std::optional<QByteArray> AppModel::pngData(const QByteArray &fromRGBA, int width, int height)
{
    if (width <= 0 || height <= 0 || qint64(fromRGBA.size()) != qint64(width) * height * 4)
        return std::nullopt;
    return ImageCodec::pngData(fromRGBA, width, height);
}
