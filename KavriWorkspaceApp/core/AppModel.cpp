/*
 * Builds the application's central model and wires its areas together. The constructor picks the
 * injected or shared store, defaults and bar I/O thread, gives every area a shared AreaContext,
 * and passes neighbour lambdas that reach sibling areas through the model when called. It then
 * connects the areas' signals and runs startUp. The model holds published state: selection,
 * modules, navigation, link, status, log and notices. Setters emit their change signal only on a
 * real change. It also keeps a busy count, and looks up sessions and addresses from the discovered
 * and paired bars.
 */
#include "core/AppModel.h"
#include "core/shared/AdbBridge.h"

#include "core/AppSettings.h"
#include "core/AreaSignals.h"
#include "core/MacAudio.h"
#include "core/Published.h"
#include "cube/CubeArea.h"
#include "feeds/PageCatalogue.h"
#include "feeds/claude/ClaudeUsage.h"
#include "feeds/weather/WeatherArea.h"
#include "foundation/BarIoThread.h"
#include "foundation/SecretAccount.h"
#include "foundation/Timing.h"
#include "foundation/WakeSignal.h"
#include "foundation/WireLog.h"
#include "hub/BarPages.h"
#include "maintenance/Doctor.h"
#include "maintenance/MaintenanceArea.h"
#include "platform/AppleMusic.h"
#include "protocol/ActiveLink.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareArea.h"

#include <QDesktopServices>
#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {

// The cube's Claude card counts this computer's Claude Code logs unless a test says otherwise.
CubeSeams withClaudeLogs(CubeSeams seams)
{
    // A seam supplied by a test is kept. Otherwise the real usage snapshot is filled in and gets
    // the active window length unchanged.
    if (!seams.claudeSnapshot)
        seams.claudeSnapshot = [](double activeWindowSeconds) { return ClaudeUsage::snapshot(activeWindowSeconds); };
    return seams;
}

// Defaults key under which the activity log switch persists between runs.
const QString showActivityKey = QStringLiteral("showActivity");

// setModules compares this before and after an update to tell whether the cube changed.
std::optional<QString> firstCubeSerial(const QList<AttachedModule> &modules)
{
    const std::optional<AttachedModule> cube = AttachedModule::firstDezeRude(modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
}


// Shows the cube page with its Wi-Fi sheet open.
void showCubeWiFiSheet(AppModel &model)
{
    // Switches the page first, then opens the sheet on the cube area.
    model.setNav(NavItem::dezeRude);
    model.cube().setShowingVivoWiFi(true);
}

// What the publisher reads of the model and the other areas; each is reached when called,
// after every area has been made.
PagePublisher::Neighbours publisherNeighbours(AppModel &model)
{
    // Every lambda captures the model by reference. The publisher is owned by the model through a
    // unique_ptr, so the model outlives it.
    PagePublisher::Neighbours neighbours;
    neighbours.modules = [&model] { return model.modules(); };
    neighbours.barApps = [&model] { return model.software().barApps(); };
    neighbours.setBarApps = [&model](const PagePublisher::AppList &apps) { model.software().setBarApps(apps); };
    neighbours.resolveLocation = [&model](AppSettings *settings) { return model.weather().resolveLocation(settings); };
    neighbours.currentWeather = [&model](AppSettings *settings, bool metric) { return model.weather().resolveWeather(settings, metric); };
    return neighbours;
}

// What the diagnosis and the status report read and repair elsewhere; each is reached when
// called, after every area has been made.
DoctorInputs doctorInputs(AppModel &model)
{
    DoctorInputs in;
    in.owner = &model;
    in.store = &model.store();
    in.pairedBars = [&model] { return model.paired(); };
    in.selectedBar = [&model] { return model.selectedDiveVez(); };
    // Nothing when no bar is selected. Otherwise the address rule below, which may also give
    // nothing.
    in.selectedAddress = [&model] { return model.selectedSerial() ? model.address(*model.selectedSerial()) : std::nullopt; };
    in.session = [&model](const Store::PairedDiveVez &bar) { return model.session(bar); };
    in.link = [&model] { return model.link(); };
    in.pushCount = [&model] { return model.pushCount(); };
    in.lastPushAt = [&model] { return model.lastPushAt(); };
    in.lastVolumePushAt = [&model] { return model.lastVolumePushAt(); };
    in.modules = [&model] { return model.modules(); };
    in.cubeSerial = [&model] { return model.dezeRudeSerial(); };
    in.cube = [&model] { return model.cube().condition(); };
    in.activity = [&model] {
        QList<DoctorInputs::Activity> entries;
        // The log entries are copied as time and text pairs, leaving out each entry's id.
        entries.reserve(model.log().size());
        for (const AppModel::LogEntry &entry : model.log())
            entries.append({entry.time, entry.text});
        return entries;
    };
    in.audioName = [&model] { return model.audio().name(); };
    in.audioVolume = [&model] { return model.audio().volume(); };
    in.quillmorPageId = PagePublisher::quillmorPageId;
    in.currentPageId = [&model] { return model.publisher().currentPageId(); };
    in.foreignPages = [&model] { return model.publisher().foreignPages(); };
    in.setDivevezPages = [&model](const QList<DiveVezSession::PageInfo> &pages) { model.publisher().setDivevezPages(pages); };
    in.lastCoverRefreshAt = [&model] { return model.publisher().lastCoverRefreshAt(); };
    in.barDataError = [&model] { return model.barPages().barDataError(); };
    in.barDataURL = [&model] { return model.barPages().barDataURL(); };
    // Every secret a page keeps, whichever pages there are, so the report masks each; read
    // from the store, where a feed that renews its tokens puts them, not from the hub's copy
    // of what was typed.
    in.pageSecrets = [&model] {
        // A secret missing from the store adds an empty string, so the list has one entry per
        // declared secret.
        QStringList values;
        for (const PageInfo &page : PageCatalogue::all())
            for (const QString &name : page.secrets)
                values << model.store().loadSecret(name).value_or(QString());
        return values;
    };
    // Up to two names: the cached location's name and the last weather's place. Each is added only
    // when present.
    in.weatherPlaces = [&model] {
        QStringList places;
        if (const auto &cache = model.weather().locationCache())
            places << cache->loc.name;
        if (const auto &weather = model.weather().lastWeather())
            places << weather->place;
        return places;
    };
    in.refreshDeviceState = [&model] { return model.maintenance().refreshDeviceState(); };
    in.hotspotAction = [&model](const QString &cubeSerial) { return model.maintenance().hotspotAction(cubeSerial); };
    in.turnCubeScreenOn = [&model](const QString &cubeSerial) { model.maintenance().setCubeScreen(true, cubeSerial); };
    in.scan = [&model] { model.scan(); };
    in.refreshModules = [&model] { model.refreshModules(); };
    in.startLink = [&model] { model.startLink(); };
    in.forget = [&model](const Store::PairedDiveVez &bar) { model.unpair(bar); };
    in.showBarPage = [&model] { model.setNav(NavItem::diveVezPage); };
    in.showCubeWiFiSheet = [&model] { showCubeWiFiSheet(model); };
    in.publishQuillmorPage = [&model] { model.publisher().publishQuillmorPage(); };
    in.recoverCubeDisplay = [&model](const QString &cubeSerial) { model.cube().recoverVivoDisplay(cubeSerial); };
    in.sendToCube = [&model] { model.cube().sendToCube(); };
    return in;
}

// What the maintenance area reads and writes elsewhere; each is reached when called.
MaintenanceNeighbours maintenanceNeighbours(AppModel &model)
{
    MaintenanceNeighbours neighbours;
    neighbours.modules = [&model] { return model.modules(); };
    neighbours.cube = [&model] { return model.cube().condition(); };
    neighbours.divevezPages = [&model] { return model.publisher().divevezPages(); };
    neighbours.setDivevezPages = [&model](const QList<DiveVezSession::PageInfo> &pages) { model.publisher().setDivevezPages(pages); };
    neighbours.publishQuillmorPage = [&model] { model.publisher().publishQuillmorPage(); };
    neighbours.startLink = [&model] { model.startLink(); };
    neighbours.showCubeWiFiSheet = [&model] { showCubeWiFiSheet(model); };
    // The bar app folders are read from the environment at each call.
    neighbours.bundledAPK = [&model](const QString &name) { return SoftwareArea::bundledAPK(name, model.environment().software.barAppFolders); };
    neighbours.barAppVersion = [&model](const QString &pageId) { return model.software().barAppVersion(pageId); };
    // True as soon as the software area knows any bar app.
    neighbours.barAppsKnown = [&model] { return !model.software().barApps().isEmpty(); };
    return neighbours;
}

// The hub wakes music polling through the cube's wake signal when the bar asks for music.
BarPages::Neighbours hubNeighbours(AppModel &model)
{
    BarPages::Neighbours neighbours;
    neighbours.barAppVersion = [&model](const QString &page) { return model.software().barAppVersion(page); };
    neighbours.barScreenOn = [&model] { return model.maintenance().barScreenOn(); };
    neighbours.wakeMusic = [&model] { model.cube().musicWake().signal(); };
    neighbours.resolveLocation = [&model](AppSettings *settings) { return model.weather().resolveLocation(settings); };
    neighbours.currentWeather = [&model](AppSettings *settings, bool metric) { return model.weather().resolveWeather(settings, metric); };
    return neighbours;
}

// What the cube area reads of the maintenance and weather areas.
void wireCubeNeighbours(AppModel &model)
{
    // Handed to the cube after construction through setNeighbours. Each lambda reaches maintenance
    // or weather only when called.
    CubeArea::Neighbours neighbours;
    neighbours.restartBarLauncher = [&model](QString reason) { return model.maintenance().restartBarLauncher(std::move(reason)); };
    neighbours.recoverStaleCubeModule = [&model] { return model.maintenance().recoverStaleCubeModule(); };
    neighbours.refreshDeviceState = [&model] { return model.maintenance().refreshDeviceState(); };
    neighbours.barScreenOn = [&model] { return model.maintenance().barScreenOn(); };
    neighbours.lastPresenceAt = [&model] { return model.maintenance().lastPresenceAt(); };
    neighbours.currentWeather = [&model](AppSettings *settings, bool metric) { return model.weather().resolveWeather(settings, metric); };
    model.cube().setNeighbours(std::move(neighbours));
}

void wireMaintenanceToCube(AppModel &model)
{
    MaintenanceArea *maintenance = &model.maintenance();
    CubeArea *cube = &model.cube();
    // The cube is the receiver context, so these connections end when the cube is destroyed.
    QObject::connect(maintenance, &MaintenanceArea::cubeDisplayRecoveryWanted, cube, &CubeArea::recoverVivoDisplay);
    QObject::connect(maintenance, &MaintenanceArea::cubeWiFiWanted, cube, &CubeArea::setVivoWiFi);
    QObject::connect(maintenance, &MaintenanceArea::cubeShowingRead, cube, &CubeArea::noteShowing);
    QObject::connect(maintenance, &MaintenanceArea::cubeScreenKnown, cube, [cube](bool on) { cube->setVivoScreenOn(on); });
    QObject::connect(maintenance, &MaintenanceArea::cubeWiFiStateRead, cube, &CubeArea::noteWiFiStateRead);
    QObject::connect(maintenance, &MaintenanceArea::cubeNetworkRead, cube, &CubeArea::noteNetwork);
    QObject::connect(maintenance, &MaintenanceArea::deviceStateRead, cube, &CubeArea::noteDeviceStateRead);
}

BarPages::Road hubRoad(AppModel &model)
{
    BarPages::Road road;
    // diskUsedPercent, runMusic and openUrl are copied from the environment here, not read at call
    // time. They must therefore be filled before this runs.
    road.diskUsedPercent = model.environment().diskUsedPercent;
    road.runMusic = model.environment().runMusicScript;
    // The adb candidate list is copied into the lambda once. The search itself runs on every call.
    road.findAdb = [candidates = model.environment().maintenance.adbCandidates] { return AdbBridge::find(candidates); };
    road.nowPlaying = [&model] { return model.cube().nowPlaying(); };
    road.setNowPlaying = [&model](const AppleMusic::NowPlaying &playing) { model.cube().setNowPlaying(playing); };
    road.barApps = [&model] { return model.software().barApps(); };
    road.turnedOffApps = [&model] { return model.software().turnedOffApps(); };
    road.openUrl = model.environment().openUrl;
    return road;
}

} // namespace

AppModel::AppModel()
    : AppModel(Environment{})
{
}

// An injected store, defaults or bar I/O is used when given. Otherwise the shared ones are used,
// and a BarIoThread is created and owned only when no bar I/O was injected.
AppModel::AppModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_store(m_env.store ? m_env.store : &Store::shared())
    , m_defaults(m_env.defaults ? m_env.defaults : &Store::standardDefaults())
    , m_ownBarIo(m_env.barIo ? nullptr : std::make_unique<BarIoThread>())
    , m_barIo(m_env.barIo ? m_env.barIo : m_ownBarIo.get())
    , m_areaSignals(std::make_unique<AreaSignals>())
    , m_context(makeContext())
    , m_barPages(std::make_unique<BarPages>(m_context, hubNeighbours(*this)))
    , m_cube(std::make_unique<CubeArea>(m_context, withClaudeLogs(m_env.cube)))
    , m_publisher(std::make_unique<PagePublisher>(m_context, publisherNeighbours(*this)))
    , m_weather(std::make_unique<WeatherArea>(m_context, m_env.weather))
    , m_maintenance(std::make_unique<MaintenanceArea>(m_context, m_env.maintenance, maintenanceNeighbours(*this)))
    , m_doctor(std::make_unique<Doctor>(m_context, [this] {
        // This lambda runs right away during initialisation, so the weather area pointer is
        // captured now and not at each call.
        DoctorSeams seams = m_env.doctor;
        if (!seams.resolveWeather) {
            seams.resolveWeather = [weather = m_weather.get()](AppSettings *settings, bool metric) {
                return weather->resolveWeather(settings, metric);
            };
        }
        if (!seams.confirmPairAgain) { // nobody to ask: the bar is not forgotten
            seams.confirmPairAgain = [](const QString &, const QString &, std::function<void(bool)> answer) {
                // The answer is given synchronously, before the call returns.
                answer(false);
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
    if (!m_env.confirmBrowser) // nobody to ask: the page is not opened
        m_env.confirmBrowser = [](const QString &, const QString &, std::function<void(bool)> answer) { answer(false); };
    // The plain function pointer is stored as the hook.
    if (!m_env.openUrl)
        m_env.openUrl = &QDesktopServices::openUrl;

    // Comes after the hook defaults above, because hubRoad copies those hooks.
    m_barPages->setRoad(hubRoad(*this));

    // Initial values read from outside; no change rule runs for them. The areas read their
    // own when they are made.
    m_paired = m_store->pairedDiveVezs();
    // A missing key reads as false, so the activity log starts off.
    m_showActivity = m_defaults->value(showActivityKey).toBool();

    // Music polling follows the bar's fetches and the window's page.
    CubeArea::MusicSources musicSources;
    // Both sources are read at call time: the bar's most recent fetch of a page, and whether the
    // window shows the cube cards.
    musicSources.secondsSinceHit = [this](const QString &page) { return m_barPages->secondsSinceHit(page); };
    musicSources.showingCubeCards = [this] { return m_nav == NavItem::cubeCards; };
    m_cube->setMusicSources(std::move(musicSources));

    // The doctor's checks and report read every area through their inputs.
    m_doctor->setInputs(doctorInputs(*this));

    wireCubeNeighbours(*this);

    // What the maintenance area learns of the cube, and the repairs it asks of it.
    wireMaintenanceToCube(*this);

    // The feeds that show the player hear of every change of the track, whoever read it.
    connect(m_cube.get(), &CubeArea::nowPlayingChanged, m_barPages.get(), &BarPages::nowPlayingChanged);

    // A companion app arrived on the bar: it gets the configuration at once.
    connect(m_software.get(), &SoftwareArea::configPushWanted, m_barPages.get(), &BarPages::pushConfigAgain);
    // Both the software area and the maintenance area can ask for a new configuration push.
    connect(m_maintenance.get(), &MaintenanceArea::configPushWanted, m_barPages.get(), &BarPages::pushConfigAgain);

    // mismatchBegins must be worked out before setLink overwrites m_link. The sentence is said
    // only on the change from no mismatch to mismatch, not on each retry.
    connect(m_activeLink.get(), &ActiveLink::stateChanged, this, [this](const DiveVezLink::State &state) {
        // The link keeps trying, slowly; the sentence is said once, as the state begins.
        const bool mismatchBegins = state.certMismatch && !m_link.certMismatch;
        setLink(state);
        if (mismatchBegins)
            say(state.text + QStringLiteral(" Pair it again, or forget it, from the main window."));
        // Each reported connected state shows the published page if there is one, and lets
        // maintenance run its after-connect work.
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

// The settings are left unset here. setServiceSettings fills them later and announces
// settingsArrived.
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

// Selects the first paired bar (the selection is never kept between runs), restores its
// modules, starts the link and reports the secret migration. The link starts here once:
// the first selection does not start it too, so the bar never sees a connection that is
// dropped at once for a second one.
void AppModel::startUp()
{
    // changeSelection does not start the link, unlike setSelectedSerial, so the single start at
    // startLink below is the only one. selectionChanged goes out only if the selection actually
    // changed.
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
    // An equal value, including both empty, changes nothing and emits nothing.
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
    // Cube rotation resumes only when the first cube's serial changes: a cube added, removed or
    // swapped. A list change that keeps the same first cube does not resume it.
    const std::optional<QString> cubeBefore = firstCubeSerial(m_modules);
    Published::assign(this, m_modules, value, &AppModel::modulesChanged);
    if (firstCubeSerial(m_modules) != cubeBefore)
        m_cube->resumeCubeRotation();
}

void AppModel::setNav(NavItem value)
{
    // The music wake fires only when the page actually changes.
    if (Published::assign(this, m_nav, value, &AppModel::navChanged))
        m_cube->musicWake().signal();
}

void AppModel::setShowActivity(bool value)
{
    // The value is saved even when unchanged. The signal still goes out only on a change.
    m_defaults->setValue(showActivityKey, value);
    Published::assign(this, m_showActivity, value, &AppModel::showActivityChanged);
}

void AppModel::selectBar(const QString &serial)
{
    // Picking the bar already selected does nothing, and the page stays as it is.
    if (m_selectedSerial == serial)
        return;
    setSelectedSerial(serial); // restarts the link
    setNav(NavItem::diveVezPage);
    // Modules are cleared before the cached ones are loaded, so the old bar's modules never show
    // under the new one.
    setModules({});
    loadCachedModules();
}

// ---- The busy flag

WorkHold AppModel::holdWork()
{
    // The count is nested: only the change from 0 to 1 signals. The WorkHold returned carries this
    // model.
    if (++m_workHolds == 1)
        Q_EMIT isWorkingChanged();
    return WorkHold(this);
}

void AppModel::releaseWork()
{
    // Releasing at zero does nothing, so the count cannot go below zero. Only the change from 1 to
    // 0 signals.
    if (m_workHolds > 0 && --m_workHolds == 0)
        Q_EMIT isWorkingChanged();
}

// ---- Plain setters

void AppModel::setDiscovered(const QList<DiveVez> &value) { Published::assign(this, m_discovered, value, &AppModel::discoveredChanged); }
// Like every plain setter here, this emits only when Published::assign sees a different value.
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
    // The settings go into the shared context first, and then every area is told.
    m_context.settings = settings;
    Q_EMIT m_areaSignals->settingsArrived();
}

MacAudio &AppModel::audio() const
{
    // The shared controller is made on first use: it starts following the sound server.
    return m_env.audio ? *m_env.audio : MacAudio::shared();
}

// ---- Derived state

std::optional<QString> AppModel::announcedLauncher() const
{
    // The version comes from the discovered entry for the selected serial. It is nothing when the
    // bar was not discovered or announced an empty version.
    if (!m_selectedSerial)
        return std::nullopt;
    for (const DiveVez &found : m_discovered) {
        if (found.serialNo == *m_selectedSerial && !found.version.isEmpty())
            return found.version;
    }
    return std::nullopt;
}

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
    // With no module serial selected, nothing matches and the result is empty.
    for (const AttachedModule &module : m_modules) {
        if (m_selectedModuleSerial && module.serial == *m_selectedModuleSerial)
            return module;
    }
    return std::nullopt;
}

std::optional<QString> AppModel::dezeRudeSerial() const
{
    // The selected module wins if it is a cube. Otherwise the first cube in the list is used, else
    // nothing.
    std::optional<AttachedModule> cube = selectedModule();
    if (!cube || !cube->isDezeRude())
        cube = AttachedModule::firstDezeRude(m_modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
}

// ---- Reporting and lookups

void AppModel::say(const QString &text)
{
    setStatusLine(text);
    // The status line is always set. The log grows only while the wire log is enabled, newest
    // first and capped at maxLogEntries, so the oldest entries drop off. When disabled, a
    // non-empty log is cleared once.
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
    // Keeps only the first maxLogEntries of the given list.
    setLog(entries.mid(0, maxLogEntries));
}

void AppModel::sayFailure(const QString &text)
{
    // The failure also stays as lastFailure after later status lines replace it.
    say(text);
    setLastFailure(text);
}

void AppModel::tell(const QString &notice)
{
    // A notice already queued is ignored entirely, and is not said again. Notices queue in order,
    // and dismissNotice removes the oldest.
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
    // The control and upload ports come from the environment.
    return DiveVezSession(ip, token, pin, m_env.controlPort, m_env.uploadPort);
}

std::optional<DiveVezSession> AppModel::session(const Store::PairedDiveVez &bar) const
{
    // Without a stored, non-empty token there is no session. The IP comes from the address rule,
    // falling back to the stored one, and the pin may be absent.
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(bar.serialNo));
    if (!token || token->isEmpty())
        return std::nullopt;
    const QString ip = address(bar.serialNo).value_or(bar.lastIp);
    return sessionFor(ip, *token, m_store->certPin(bar.serialNo));
}

// The first discovered entry with this serial gives the candidate address. For a bar that is not
// paired, that candidate, or nothing, is the answer. For a paired bar with stored address A: no
// candidate, or a candidate equal to A, gives A. A different candidate B gives A while a non-empty
// token is stored, and B otherwise.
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

