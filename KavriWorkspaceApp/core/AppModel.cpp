#include "core/AppModel.h"
#include "maintenance/AdbBridge.h"

#include "app/BrowserConfirmation.h"
#include "core/AppSettings.h"
#include "core/AreaSignals.h"
#include "core/MacAudio.h"
#include "core/Published.h"
#include "cube/AppleMusic.h"
#include "cube/CubeArea.h"
#include "feeds/climate/WeatherArea.h"
#include "foundation/BarIoThread.h"
#include "foundation/SecretAccount.h"
#include "foundation/Timing.h"
#include "foundation/WakeSignal.h"
#include "foundation/WireLog.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/PairAgainQuestion.h"
#include "maintenance/MaintenanceArea.h"
#include "protocol/ActiveLink.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareArea.h"

#include <QDesktopServices>
#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {

const QString showActivityKey = QStringLiteral("showActivity");

std::optional<QString> firstCubeSerial(const QList<AttachedModule> &modules)
{
    const std::optional<AttachedModule> cube = AttachedModule::firstDezeRude(modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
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
    , m_areaSignals(std::make_unique<AreaSignals>())
    , m_context(makeContext())
    , m_barPages(std::make_unique<BarPages>(m_context, hubNeighbours()))
    , m_cube(std::make_unique<CubeArea>(m_context, m_env.cube))
    , m_publisher(std::make_unique<PagePublisher>(m_context, publisherNeighbours()))
    , m_weather(std::make_unique<WeatherArea>(m_context, m_env.weather))
    , m_maintenance(std::make_unique<MaintenanceArea>(m_context, m_env.maintenance, maintenanceNeighbours()))
    , m_doctor(std::make_unique<Doctor>(m_context, [this] {
        DoctorSeams seams = m_env.doctor;
        if (!seams.resolveWeather) {
            seams.resolveWeather = [weather = m_weather.get()](AppSettings *settings, bool metric) {
                return weather->resolveWeather(settings, metric);
            };
        }
        if (!seams.confirmPairAgain) {
            seams.confirmPairAgain = [](const QString &pinned, const QString &presented, std::function<void(bool)> answer) {
                PairAgainQuestion::ask(pinned, presented, std::move(answer));
            };
        }
        return seams;
    }()))
    , m_software(std::make_unique<SoftwareArea>(m_context, m_env.software))
    , m_activeLink(std::make_unique<ActiveLink>(*m_barIo))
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

    m_barPages->setRoad(hubRoad());

    // Initial values read from outside; no change rule runs for them. The areas read their
    // own when they are made.
    m_paired = m_store->pairedDiveVezs();
    m_showActivity = m_defaults->value(showActivityKey).toBool();

    // Music polling follows the bar's fetches and the window's page.
    CubeArea::MusicSources musicSources;
    musicSources.secondsSinceHit = [this](const QString &page) { return m_barPages->secondsSinceHit(page); };
    musicSources.showingCubeCards = [this] { return m_nav == NavItem::cubeCards; };
    m_cube->setMusicSources(std::move(musicSources));

    // The doctor's checks and report read every area through their inputs.
    m_doctor->setInputs(doctorInputs());

    wireCubeNeighbours();

    // What the maintenance area learns of the cube, and the repairs it asks of it.
    wireMaintenanceToCube();

    // A companion app arrived on the bar: it gets the configuration at once.
    connect(m_software.get(), &SoftwareArea::configPushWanted, m_barPages.get(), &BarPages::pushConfigAgain);
    connect(m_maintenance.get(), &MaintenanceArea::configPushWanted, m_barPages.get(), &BarPages::pushConfigAgain);

    connect(m_activeLink.get(), &ActiveLink::stateChanged, this, [this](const DiveVezLink::State &state) {
        // The link keeps trying, slowly; the sentence is said once, as the state begins.
        const bool mismatchBegins = state.certMismatch && !m_link.certMismatch;
        setLink(state);
        if (mismatchBegins)
            say(state.text + QStringLiteral(" Pair it again, or forget it, from the main window."));
        if (state.kind == DiveVezLink::State::Kind::connected) {
            m_publisher->showQuillmorPageIfPublished();
            m_maintenance->afterBarConnected();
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

AreaContext AppModel::makeContext()
{
    AreaContext context;
    context.store = m_store;
    context.defaults = m_defaults;
    context.barIo = m_barIo;
    context.pushes = &m_pushRouter;
    context.announcements = m_areaSignals.get();
    context.selectedBar = [this] { return selectedDiveVez(); };
    context.session = [this](const Store::PairedDiveVez &bar) { return session(bar); };
    context.address = [this](const QString &serial) { return address(serial); };
    context.linkConnected = [this] { return m_link.kind == DiveVezLink::State::Kind::connected; };
    context.cubeSerial = [this] { return dezeRudeSerial(); };
    context.say = [this](const QString &text) { say(text); };
    context.holdWork = [this] { return holdWork(); };
    context.isWorking = [this] { return isWorking(); };
    return context;
}

// What the publisher reads of the model and the other areas; each is reached when called,
// after every area has been made.
PagePublisher::Neighbours AppModel::publisherNeighbours()
{
    PagePublisher::Neighbours neighbours;
    neighbours.modules = [this] { return m_modules; };
    neighbours.barApps = [this] { return m_software->barApps(); };
    neighbours.setBarApps = [this](const PagePublisher::AppList &apps) { m_software->setBarApps(apps); };
    neighbours.resolveLocation = [this](AppSettings *settings) { return m_weather->resolveLocation(settings); };
    neighbours.currentWeather = [this](AppSettings *settings, bool metric) { return m_weather->resolveWeather(settings, metric); };
    return neighbours;
}

// What the diagnosis and the status report read and repair elsewhere; each is reached when
// called, after every area has been made.
DoctorInputs AppModel::doctorInputs()
{
    DoctorInputs in;
    in.owner = this;
    in.store = m_store;
    in.pairedBars = [this] { return m_paired; };
    in.selectedBar = [this] { return selectedDiveVez(); };
    in.selectedAddress = [this] { return m_selectedSerial ? address(*m_selectedSerial) : std::nullopt; };
    in.session = [this](const Store::PairedDiveVez &bar) { return session(bar); };
    in.link = [this] { return m_link; };
    in.pushCount = [this] { return m_pushCount; };
    in.lastPushAt = [this] { return m_lastPushAt; };
    in.lastVolumePushAt = [this] { return m_lastVolumePushAt; };
    in.modules = [this] { return m_modules; };
    in.cubeSerial = [this] { return dezeRudeSerial(); };
    in.cube = [this] { return m_cube->condition(); };
    in.activity = [this] {
        QList<DoctorInputs::Activity> entries;
        entries.reserve(m_log.size());
        for (const LogEntry &entry : m_log)
            entries.append({entry.time, entry.text});
        return entries;
    };
    in.audioName = [this] { return audio().name(); };
    in.audioVolume = [this] { return audio().volume(); };
    in.quillmorPageId = PagePublisher::quillmorPageId;
    in.currentPageId = [this] { return m_publisher->currentPageId(); };
    in.foreignPages = [this] { return m_publisher->foreignPages(); };
    in.setDivevezPages = [this](const QList<DiveVezSession::PageInfo> &pages) { m_publisher->setDivevezPages(pages); };
    in.lastCoverRefreshAt = [this] { return m_publisher->lastCoverRefreshAt(); };
    in.barDataError = [this] { return m_barPages->barDataError(); };
    in.barDataURL = [this] { return m_barPages->barDataURL(); };
    in.pageSecrets = [this] {
        return QStringList{m_barPages->linearKey(), m_barPages->aisstreamKey(), m_barPages->whiskystatsKey()};
    };
    in.weatherPlaces = [this] {
        QStringList places;
        if (const auto &cache = m_weather->locationCache())
            places << cache->loc.name;
        if (const auto &weather = m_weather->lastWeather())
            places << weather->place;
        return places;
    };
    in.refreshDeviceState = [this] { return m_maintenance->refreshDeviceState(); };
    in.hotspotAction = [this](const QString &cubeSerial) { return m_maintenance->hotspotAction(cubeSerial); };
    in.turnCubeScreenOn = [this](const QString &cubeSerial) { m_maintenance->setCubeScreen(true, cubeSerial); };
    in.scan = [this] { scan(); };
    in.refreshModules = [this] { refreshModules(); };
    in.startLink = [this] { startLink(); };
    in.forget = [this](const Store::PairedDiveVez &bar) { unpair(bar); };
    in.showBarPage = [this] { setNav(NavItem::diveVezPage); };
    in.showCubeWiFiSheet = [this] { showCubeWiFiSheet(); };
    in.publishQuillmorPage = [this](AppSettings *settings) { m_publisher->publishQuillmorPage(settings); };
    in.recoverCubeDisplay = [this](const QString &cubeSerial) { m_cube->recoverVivoDisplay(cubeSerial); };
    in.sendToCube = [this](AppSettings *settings) { m_cube->sendToCube(settings); };
    return in;
}

void AppModel::showCubeWiFiSheet()
{
    setNav(NavItem::dezeRude);
    m_cube->setShowingVivoWiFi(true);
}

// What the maintenance area reads and writes elsewhere; each is reached when called.
MaintenanceNeighbours AppModel::maintenanceNeighbours()
{
    MaintenanceNeighbours neighbours;
    neighbours.modules = [this] { return m_modules; };
    neighbours.cube = [this] { return m_cube->condition(); };
    neighbours.divevezPages = [this] { return m_publisher->divevezPages(); };
    neighbours.setDivevezPages = [this](const QList<DiveVezSession::PageInfo> &pages) { m_publisher->setDivevezPages(pages); };
    neighbours.publishQuillmorPage = [this](AppSettings *settings) { m_publisher->publishQuillmorPage(settings); };
    neighbours.startLink = [this] { startLink(); };
    neighbours.showCubeWiFiSheet = [this] { showCubeWiFiSheet(); };
    neighbours.bundledAPK = [this](const QString &name) { return SoftwareArea::bundledAPK(name, m_env.software.barAppFolders); };
    neighbours.barAppVersion = [this](const QString &pageId) { return m_software->barAppVersion(pageId); };
    neighbours.barAppsKnown = [this] { return !m_software->barApps().isEmpty(); };
    return neighbours;
}

BarPages::Neighbours AppModel::hubNeighbours()
{
    BarPages::Neighbours neighbours;
    neighbours.barAppVersion = [this](const QString &page) { return m_software->barAppVersion(page); };
    neighbours.barScreenOn = [this] { return m_maintenance->barScreenOn(); };
    neighbours.wakeMusic = [this] { m_cube->musicWake().signal(); };
    neighbours.resolveLocation = [this](AppSettings *settings) { return m_weather->resolveLocation(settings); };
    neighbours.currentWeather = [this](AppSettings *settings, bool metric) { return m_weather->resolveWeather(settings, metric); };
    return neighbours;
}

// What the cube area reads of the maintenance and weather areas.
void AppModel::wireCubeNeighbours()
{
    CubeArea::Neighbours neighbours;
    neighbours.restartBarLauncher = [this](QString reason) { return m_maintenance->restartBarLauncher(std::move(reason)); };
    neighbours.recoverStaleCubeModule = [this] { return m_maintenance->recoverStaleCubeModule(); };
    neighbours.refreshDeviceState = [this] { return m_maintenance->refreshDeviceState(); };
    neighbours.barScreenOn = [this] { return m_maintenance->barScreenOn(); };
    neighbours.lastPresenceAt = [this] { return m_maintenance->lastPresenceAt(); };
    neighbours.currentWeather = [this](AppSettings *settings, bool metric) { return m_weather->resolveWeather(settings, metric); };
    m_cube->setNeighbours(std::move(neighbours));
}

void AppModel::wireMaintenanceToCube()
{
    MaintenanceArea *maintenance = m_maintenance.get();
    CubeArea *cube = m_cube.get();
    connect(maintenance, &MaintenanceArea::cubeDisplayRecoveryWanted, cube, &CubeArea::recoverVivoDisplay);
    connect(maintenance, &MaintenanceArea::cubeWiFiWanted, cube, &CubeArea::setVivoWiFi);
    connect(maintenance, &MaintenanceArea::cubeShowingRead, cube, &CubeArea::noteShowing);
    connect(maintenance, &MaintenanceArea::cubeScreenKnown, cube, [cube](bool on) { cube->setVivoScreenOn(on); });
    connect(maintenance, &MaintenanceArea::cubeWiFiStateRead, cube, &CubeArea::noteWiFiStateRead);
    connect(maintenance, &MaintenanceArea::cubeNetworkRead, cube, &CubeArea::noteNetwork);
    connect(maintenance, &MaintenanceArea::deviceStateRead, cube, &CubeArea::noteDeviceStateRead);
}

BarPages::Road AppModel::hubRoad()
{
    BarPages::Road road;
    road.diskUsedPercent = m_env.diskUsedPercent;
    road.runMusic = m_env.runMusicScript;
    road.findAdb = [candidates = m_env.maintenance.adbCandidates] { return AdbBridge::find(candidates); };
    road.nowPlaying = [this] { return m_cube->nowPlaying(); };
    road.setNowPlaying = [this](const AppleMusic::NowPlaying &playing) { m_cube->setNowPlaying(playing); };
    road.barApps = [this] { return m_software->barApps(); };
    road.turnedOffApps = [this] { return m_software->turnedOffApps(); };
    return road;
}

// Selects the first paired bar (the selection is never kept between runs), restores its
// modules, starts the link and reports the secret migration. The link starts here once:
// the first selection does not start it too, so the bar never sees a connection that is
// dropped at once for a second one.
void AppModel::startUp()
{
    if (!m_paired.isEmpty() && changeSelection(m_paired.first().serialNo))
        Q_EMIT m_areaSignals->selectionChanged();
    loadCachedModules();
    startLink();
    reportSecretMigration();
    reportUnreadableStore();
}

// ---- Change rules

bool AppModel::changeSelection(const OptionalText &value)
{
    if (m_selectedSerial == value)
        return false;
    m_selectedSerial = value;
    Q_EMIT selectedSerialChanged();
    return true;
}

void AppModel::setSelectedSerial(const OptionalText &value)
{
    if (!changeSelection(value))
        return;
    startLink();
    Q_EMIT m_areaSignals->selectionChanged();
}

void AppModel::setModules(const QList<AttachedModule> &value)
{
    const std::optional<QString> cubeBefore = firstCubeSerial(m_modules);
    Published::assign(this, m_modules, value, &AppModel::modulesChanged);
    if (firstCubeSerial(m_modules) != cubeBefore)
        m_cube->resumeCubeRotation();
}

void AppModel::setNav(NavItem value)
{
    if (Published::assign(this, m_nav, value, &AppModel::navChanged))
        m_cube->musicWake().signal();
}

void AppModel::setShowActivity(bool value)
{
    m_defaults->setValue(showActivityKey, value);
    Published::assign(this, m_showActivity, value, &AppModel::showActivityChanged);
}

void AppModel::selectBar(const QString &serial)
{
    if (m_selectedSerial == serial)
        return;
    setSelectedSerial(serial); // restarts the link
    setNav(NavItem::diveVezPage);
    setModules({});
    loadCachedModules();
}

// ---- The busy flag

WorkHold AppModel::holdWork()
{
    if (++m_workHolds == 1)
        Q_EMIT isWorkingChanged();
    return WorkHold(this);
}

void AppModel::releaseWork()
{
    if (m_workHolds > 0 && --m_workHolds == 0)
        Q_EMIT isWorkingChanged();
}

// ---- Plain setters

void AppModel::setDiscovered(const QList<DiveVez> &value) { Published::assign(this, m_discovered, value, &AppModel::discoveredChanged); }
void AppModel::setPaired(const PairedList &value) { Published::assign(this, m_paired, value, &AppModel::pairedChanged); }
void AppModel::setSelectedModuleSerial(const OptionalText &value) { Published::assign(this, m_selectedModuleSerial, value, &AppModel::selectedModuleSerialChanged); }
void AppModel::setIsScanning(bool value) { Published::assign(this, m_isScanning, value, &AppModel::isScanningChanged); }
void AppModel::setStatusLine(const QString &value) { Published::assign(this, m_statusLine, value, &AppModel::statusLineChanged); }
void AppModel::setLog(const QList<LogEntry> &value) { Published::assign(this, m_log, value, &AppModel::logChanged); }
void AppModel::setPairingPrompt(const OptionalText &value) { Published::assign(this, m_pairingPrompt, value, &AppModel::pairingPromptChanged); }
void AppModel::setShowingAddIP(bool value) { Published::assign(this, m_showingAddIP, value, &AppModel::showingAddIPChanged); }
void AppModel::setShowingConnect(bool value) { Published::assign(this, m_showingConnect, value, &AppModel::showingConnectChanged); }
void AppModel::setScanStartedAt(const OptionalTime &value) { Published::assign(this, m_scanStartedAt, value, &AppModel::scanStartedAtChanged); }
void AppModel::setPairingStartedAt(const OptionalTime &value) { Published::assign(this, m_pairingStartedAt, value, &AppModel::pairingStartedAtChanged); }
void AppModel::setLink(const LinkState &value) { Published::assign(this, m_link, value, &AppModel::linkChanged); }
void AppModel::setLastKnobVolume(const OptionalInt &value) { Published::assign(this, m_lastKnobVolume, value, &AppModel::lastKnobVolumeChanged); }
void AppModel::setLastFailure(const OptionalText &value) { Published::assign(this, m_lastFailure, value, &AppModel::lastFailureChanged); }

AppSettings *AppModel::serviceSettings() const
{
    return m_context.settings;
}

void AppModel::setServiceSettings(AppSettings *settings)
{
    m_context.settings = settings;
    Q_EMIT m_areaSignals->settingsArrived();
}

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

std::optional<QString> AppModel::dezeRudeSerial() const
{
    std::optional<AttachedModule> cube = selectedModule();
    if (!cube || !cube->isDezeRude())
        cube = AttachedModule::firstDezeRude(m_modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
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

void AppModel::clearLog()
{
    setLog({});
}

void AppModel::replaceLog(const QList<LogEntry> &entries)
{
    setLog(entries.mid(0, maxLogEntries));
}

void AppModel::sayFailure(const QString &text)
{
    say(text);
    setLastFailure(text);
}

void AppModel::tell(const QString &notice)
{
    if (m_notices.contains(notice))
        return;
    say(notice);
    m_notices.append(notice);
    Q_EMIT noticesChanged();
}

void AppModel::dismissNotice()
{
    if (m_notices.isEmpty())
        return;
    m_notices.removeFirst();
    Q_EMIT noticesChanged();
}

DiveVezSession AppModel::sessionFor(const QString &ip, const QString &token, const std::optional<QString> &pin) const
{
    return DiveVezSession(ip, token, pin, m_env.controlPort, m_env.uploadPort);
}

std::optional<DiveVezSession> AppModel::session(const Store::PairedDiveVez &bar) const
{
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(bar.serialNo));
    if (!token || token->isEmpty())
        return std::nullopt;
    const QString ip = address(bar.serialNo).value_or(bar.lastIp);
    return sessionFor(ip, *token, m_store->certPin(bar.serialNo));
}

std::optional<QString> AppModel::address(const QString &serial) const
{
    std::optional<QString> found;
    for (const DiveVez &bar : m_discovered) {
        if (bar.serialNo == serial) {
            found = bar.ip;
            break;
        }
    }
    const auto paired = std::find_if(m_paired.begin(), m_paired.end(), [&](const Store::PairedDiveVez &bar) { return bar.serialNo == serial; });
    if (paired == m_paired.end())
        return found;
    if (!found || *found == paired->lastIp)
        return paired->lastIp;
    // A paired bar with a token goes to a new address only once that address is confirmed
    // (and never without a pin): until then the stored one stays in use.
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(serial));
    if (token && !token->isEmpty())
        return paired->lastIp;
    return found;
}

