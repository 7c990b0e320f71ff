#pragma once

#include "maintenance/AdbStatus.h"
#include "core/AppSettings.h"
#include "cube/AppleMusic.h"
#include "protocol/AttachedModule.h"
#include "software/BarAppStore.h"
#include "maintenance/BarFirewallState.h"
#include "maintenance/BarHomeStatus.h"
#include "software/BarSoftwareStatus.h"
#include "foundation/CancelToken.h"
#include "protocol/Discovery.h"
#include "protocol/DiveVez.h"
#include "protocol/DiveVezLink.h"
#include "protocol/DiveVezSession.h"
#include "maintenance/DoctorItem.h"
#include "core/NavItem.h"
#include "protocol/Proto.h"
#include "core/PushRouter.h"
#include "foundation/StepProgress.h"
#include "foundation/Store.h"
#include "cube/Theme.h"
#include "feeds/climate/OpenMeteo.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ActiveLink;
class BarIoThread;
class BarPages;
class LoopHandle;
class MacAudio;
class QSettings;
class QUrl;
class WakeSignal;

// The one central model of the application: the bars found and paired, the selected bar
// and its modules, the link to it, the status line and activity log, the state of every
// task on the bar and the handles of the long-running loops. Main thread only.
//
// Published members are properties with a change signal; a setter stores and announces
// only a value that differs, but runs the member's change rule on every assignment. The
// methods are defined in one source file per topic: AppModel.cpp (state, reporting,
// start-up), AppModelBars.cpp (finding, adding and pairing bars, modules), AppModelLink.cpp
// (the link and push answers), AppModelPCControl.cpp (PC control from the bar) and
// AppModelServices.cpp (what the other parts of the application start).
class AppModel : public QObject
{
    Q_OBJECT
public:
    using PairedList = QList<Store::PairedDiveVez>;
    using OptionalText = std::optional<QString>;
    using OptionalTime = std::optional<QDateTime>;
    using OptionalInt = std::optional<int>;
    using OptionalBool = std::optional<bool>;
    using OptionalBytes = std::optional<QByteArray>;
    using OptionalWeather = std::optional<OpenMeteo::Now>;
    using OptionalScreensaver = std::optional<DiveVezSession::ScreensaverConfig>;
    using PageList = QList<DiveVezSession::PageInfo>;
    using AppInfoList = QList<DiveVezSession::AppInfo>;
    using StoreAppList = QList<BarAppStore::StoreApp>;
    using AppStatusMap = QMap<QString, DiveVezSession::AppStatus>;
    using TextSet = QSet<QString>;
    using TextMap = QMap<QString, QString>;
    using VersionCodeMap = QMap<QString, qint64>;
    using ModuleWiFiMap = QMap<QString, std::optional<DiveVezSession::ModuleWiFi>>;
    using LayerImageMap = QMap<int, QImage>;
    using LinkState = DiveVezLink::State;

    // One report in the activity log.
    struct LogEntry {
        QUuid id;
        QDateTime time;
        QString text;
        friend bool operator==(const LogEntry &, const LogEntry &) = default;
    };

    struct Place {
        double lat = 0;
        double lon = 0;
        QString name;
        friend bool operator==(const Place &, const Place &) = default;
    };
    struct LocationCache {
        QString key;
        QDateTime at;
        Place loc;
        friend bool operator==(const LocationCache &, const LocationCache &) = default;
    };
    struct LocationFailure {
        QString key;
        QDateTime at;
        QString message;
        friend bool operator==(const LocationFailure &, const LocationFailure &) = default;
    };

    // Asks the user whether to open a web page the bar asked for; `answer` is called once
    // with true for "Open". The question must not block the main thread.
    using BrowserConfirmer = std::function<void(const QString &message, const QString &informative,
                                                std::function<void(bool open)> answer)>;

    // What the model reaches outside itself. Empty members take the real thing; tests point
    // them at loopback, a temporary store or a fake.
    struct Environment {
        Store *store = nullptr;              // Store::shared()
        QSettings *defaults = nullptr;       // the application's user defaults
        BarIoThread *barIo = nullptr;        // a bar I/O thread of the model's own
        MacAudio *audio = nullptr;           // MacAudio::shared()
        Discovery::Options discovery;
        quint16 controlPort = Proto::controlPort;
        quint16 uploadPort = Proto::uploadPort;
        std::function<int()> diskUsedPercent;            // the volume of the home folder
        std::function<void(const QString &script)> runMusicScript; // the music player
        BrowserConfirmer confirmBrowser;                 // a window-modal question
        std::function<bool(const QUrl &)> openUrl;       // the user's browser
    };

    // Waits of the finding and pairing operations, in seconds.
    static constexpr double scanSeconds = 8;
    static constexpr double probeSeconds = 3;
    static constexpr double pairingWindow = 30;
    static constexpr double addressCheckSeconds = 6;
    static constexpr double moduleScanSeconds = 16;
    static constexpr int maxLogEntries = 400;
    static inline const QString clientName = QStringLiteral("Quillmor for Mac");

    Q_PROPERTY(QList<DiveVez> discovered READ discovered NOTIFY discoveredChanged)
    Q_PROPERTY(PairedList paired READ paired NOTIFY pairedChanged)
    Q_PROPERTY(OptionalText selectedSerial READ selectedSerial NOTIFY selectedSerialChanged)
    Q_PROPERTY(QList<AttachedModule> modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(OptionalText selectedModuleSerial READ selectedModuleSerial NOTIFY selectedModuleSerialChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QList<LogEntry> log READ log NOTIFY logChanged)
    Q_PROPERTY(OptionalText pairingPrompt READ pairingPrompt NOTIFY pairingPromptChanged)
    Q_PROPERTY(bool showingAddIP READ showingAddIP NOTIFY showingAddIPChanged)
    Q_PROPERTY(bool showingConnect READ showingConnect NOTIFY showingConnectChanged)
    Q_PROPERTY(NavItem nav READ nav NOTIFY navChanged)
    Q_PROPERTY(bool showActivity READ showActivity NOTIFY showActivityChanged)
    Q_PROPERTY(OptionalTime scanStartedAt READ scanStartedAt NOTIFY scanStartedAtChanged)
    Q_PROPERTY(OptionalTime pairingStartedAt READ pairingStartedAt NOTIFY pairingStartedAtChanged)
    Q_PROPERTY(Theme selectedAddon READ selectedAddon NOTIFY selectedAddonChanged)
    Q_PROPERTY(OptionalText selectedApp READ selectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(AppleMusic::NowPlaying nowPlaying READ nowPlaying NOTIFY nowPlayingChanged)
    Q_PROPERTY(OptionalWeather lastWeather READ lastWeather NOTIFY lastWeatherChanged)
    Q_PROPERTY(bool themeRunning READ themeRunning NOTIFY themeRunningChanged)
    Q_PROPERTY(QString currentThemeLabel READ currentThemeLabel NOTIFY currentThemeLabelChanged)
    Q_PROPERTY(PageList divevezPages READ divevezPages NOTIFY divevezPagesChanged)
    Q_PROPERTY(AppInfoList barApps READ barApps NOTIFY barAppsChanged)
    Q_PROPERTY(TextSet turnedOffApps READ turnedOffApps NOTIFY turnedOffAppsChanged)
    Q_PROPERTY(TextMap unlistedBarApps READ unlistedBarApps NOTIFY unlistedBarAppsChanged)
    Q_PROPERTY(StoreAppList storeApps READ storeApps NOTIFY storeAppsChanged)
    Q_PROPERTY(StoreAppList storeScreensavers READ storeScreensavers NOTIFY storeScreensaversChanged)
    Q_PROPERTY(AppStatusMap appStatus READ appStatus NOTIFY appStatusChanged)
    Q_PROPERTY(OptionalText appBusy READ appBusy NOTIFY appBusyChanged)
    Q_PROPERTY(OptionalText appStoreError READ appStoreError NOTIFY appStoreErrorChanged)
    Q_PROPERTY(VersionCodeMap staleCatalogue READ staleCatalogue NOTIFY staleCatalogueChanged)
    Q_PROPERTY(OptionalText barAppError READ barAppError NOTIFY barAppErrorChanged)
    Q_PROPERTY(AdbStatus adbStatus READ adbStatus NOTIFY adbStatusChanged)
    Q_PROPERTY(bool adbBusy READ adbBusy NOTIFY adbBusyChanged)
    Q_PROPERTY(BarSoftwareStatus barSoftware READ barSoftware NOTIFY barSoftwareChanged)
    Q_PROPERTY(OptionalText barSoftwareBusy READ barSoftwareBusy NOTIFY barSoftwareBusyChanged)
    Q_PROPERTY(BarHomeStatus barHome READ barHome NOTIFY barHomeChanged)
    Q_PROPERTY(OptionalText barHomeBusy READ barHomeBusy NOTIFY barHomeBusyChanged)
    Q_PROPERTY(OptionalScreensaver screensaver READ screensaver NOTIFY screensaverChanged)
    Q_PROPERTY(LinkState link READ link NOTIFY linkChanged)
    Q_PROPERTY(BarFirewallState barFirewall READ barFirewall NOTIFY barFirewallChanged)
    Q_PROPERTY(OptionalInt lastKnobVolume READ lastKnobVolume NOTIFY lastKnobVolumeChanged)
    Q_PROPERTY(ModuleWiFiMap vivoWiFi READ vivoWiFi NOTIFY vivoWiFiChanged)
    Q_PROPERTY(QList<DoctorItem> doctorItems READ doctorItems NOTIFY doctorItemsChanged)
    Q_PROPERTY(bool doctorRunning READ doctorRunning NOTIFY doctorRunningChanged)
    Q_PROPERTY(OptionalTime doctorRanAt READ doctorRanAt NOTIFY doctorRanAtChanged)
    Q_PROPERTY(QStringList vivoLayerNames READ vivoLayerNames NOTIFY vivoLayerNamesChanged)
    Q_PROPERTY(LayerImageMap vivoLayerImages READ vivoLayerImages NOTIFY vivoLayerImagesChanged)
    Q_PROPERTY(OptionalInt vivoLayerShowing READ vivoLayerShowing NOTIFY vivoLayerShowingChanged)
    Q_PROPERTY(OptionalInt vivoWidgetShowing READ vivoWidgetShowing NOTIFY vivoWidgetShowingChanged)
    Q_PROPERTY(OptionalBool vivoScreenOn READ vivoScreenOn NOTIFY vivoScreenOnChanged)
    Q_PROPERTY(OptionalInt vivoWiFiState READ vivoWiFiState NOTIFY vivoWiFiStateChanged)
    Q_PROPERTY(OptionalTime deviceStateAt READ deviceStateAt NOTIFY deviceStateAtChanged)
    Q_PROPERTY(StepProgress cubeProgress READ cubeProgress NOTIFY cubeProgressChanged)
    Q_PROPERTY(StepProgress pageProgress READ pageProgress NOTIFY pageProgressChanged)
    Q_PROPERTY(OptionalTime lastCubeSentAt READ lastCubeSentAt NOTIFY lastCubeSentAtChanged)
    Q_PROPERTY(QString linearKey READ linearKey NOTIFY linearKeyChanged)
    Q_PROPERTY(QString aisstreamKey READ aisstreamKey NOTIFY aisstreamKeyChanged)
    Q_PROPERTY(QString whiskystatsKey READ whiskystatsKey NOTIFY whiskystatsKeyChanged)
    Q_PROPERTY(OptionalText linearError READ linearError NOTIFY linearErrorChanged)
    Q_PROPERTY(OptionalText barDataURL READ barDataURL NOTIFY barDataURLChanged)
    Q_PROPERTY(OptionalText barDataError READ barDataError NOTIFY barDataErrorChanged)
    Q_PROPERTY(OptionalText barAppBusy READ barAppBusy NOTIFY barAppBusyChanged)
    Q_PROPERTY(OptionalBool barScreenOn READ barScreenOn NOTIFY barScreenOnChanged)
    Q_PROPERTY(QString barCycleStatus READ barCycleStatus NOTIFY barCycleStatusChanged)
    Q_PROPERTY(QString presenceStatus READ presenceStatus NOTIFY presenceStatusChanged)
    Q_PROPERTY(OptionalTime lastPagePublishedAt READ lastPagePublishedAt NOTIFY lastPagePublishedAtChanged)
    Q_PROPERTY(OptionalTime lastCoverRefreshAt READ lastCoverRefreshAt NOTIFY lastCoverRefreshAtChanged)
    Q_PROPERTY(bool showingVivoWiFi READ showingVivoWiFi NOTIFY showingVivoWiFiChanged)
    Q_PROPERTY(OptionalText currentPageId READ currentPageId NOTIFY currentPageIdChanged)

    AppModel();
    explicit AppModel(Environment environment, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- State (published members and plain state; the setters run the change rules)

    const QList<DiveVez> & discovered() const { return m_discovered; }
    const PairedList & paired() const { return m_paired; }
    const OptionalText & selectedSerial() const { return m_selectedSerial; }
    const QList<AttachedModule> & modules() const { return m_modules; }
    const OptionalText & selectedModuleSerial() const { return m_selectedModuleSerial; }
    bool isScanning() const { return m_isScanning; }
    bool isWorking() const { return m_isWorking; }
    const QString & statusLine() const { return m_statusLine; }
    const QList<LogEntry> & log() const { return m_log; }
    const OptionalText & pairingPrompt() const { return m_pairingPrompt; }
    bool showingAddIP() const { return m_showingAddIP; }
    bool showingConnect() const { return m_showingConnect; }
    NavItem nav() const { return m_nav; }
    bool showActivity() const { return m_showActivity; }
    const OptionalTime & scanStartedAt() const { return m_scanStartedAt; }
    const OptionalTime & pairingStartedAt() const { return m_pairingStartedAt; }
    Theme selectedAddon() const { return m_selectedAddon; }
    const OptionalText & selectedApp() const { return m_selectedApp; }
    const AppleMusic::NowPlaying & nowPlaying() const { return m_nowPlaying; }
    const OptionalWeather & lastWeather() const { return m_lastWeather; }
    bool themeRunning() const { return m_themeRunning; }
    const QString & currentThemeLabel() const { return m_currentThemeLabel; }
    const PageList & divevezPages() const { return m_divevezPages; }
    const AppInfoList & barApps() const { return m_barApps; }
    const TextSet & turnedOffApps() const { return m_turnedOffApps; }
    const TextMap & unlistedBarApps() const { return m_unlistedBarApps; }
    const StoreAppList & storeApps() const { return m_storeApps; }
    const StoreAppList & storeScreensavers() const { return m_storeScreensavers; }
    const AppStatusMap & appStatus() const { return m_appStatus; }
    const OptionalText & appBusy() const { return m_appBusy; }
    const OptionalText & appStoreError() const { return m_appStoreError; }
    const VersionCodeMap & staleCatalogue() const { return m_staleCatalogue; }
    const OptionalText & barAppError() const { return m_barAppError; }
    const AdbStatus & adbStatus() const { return m_adbStatus; }
    bool adbBusy() const { return m_adbBusy; }
    const BarSoftwareStatus & barSoftware() const { return m_barSoftware; }
    const OptionalText & barSoftwareBusy() const { return m_barSoftwareBusy; }
    const BarHomeStatus & barHome() const { return m_barHome; }
    const OptionalText & barHomeBusy() const { return m_barHomeBusy; }
    const OptionalScreensaver & screensaver() const { return m_screensaver; }
    const LinkState & link() const { return m_link; }
    const BarFirewallState & barFirewall() const { return m_barFirewall; }
    bool barFirewallWanted() const { return m_barFirewallWanted; }
    const OptionalText & lastBarBootID() const { return m_lastBarBootID; }
    qint64 pushCount() const { return m_pushCount; }
    const OptionalInt & lastKnobVolume() const { return m_lastKnobVolume; }
    int lastPublishedVivoLayers() const { return m_lastPublishedVivoLayers; }
    const ModuleWiFiMap & vivoWiFi() const { return m_vivoWiFi; }
    const QList<DoctorItem> & doctorItems() const { return m_doctorItems; }
    bool doctorRunning() const { return m_doctorRunning; }
    const OptionalTime & doctorRanAt() const { return m_doctorRanAt; }
    const OptionalTime & lastPushAt() const { return m_lastPushAt; }
    const OptionalTime & lastVolumePushAt() const { return m_lastVolumePushAt; }
    const QStringList & vivoLayerNames() const { return m_vivoLayerNames; }
    const LayerImageMap & vivoLayerImages() const { return m_vivoLayerImages; }
    const OptionalInt & vivoLayerShowing() const { return m_vivoLayerShowing; }
    const OptionalInt & vivoWidgetShowing() const { return m_vivoWidgetShowing; }
    const OptionalBool & vivoScreenOn() const { return m_vivoScreenOn; }
    const OptionalInt & vivoWiFiState() const { return m_vivoWiFiState; }
    const OptionalTime & deviceStateAt() const { return m_deviceStateAt; }
    const StepProgress & cubeProgress() const { return m_cubeProgress; }
    const StepProgress & pageProgress() const { return m_pageProgress; }
    const OptionalTime & lastCubeSentAt() const { return m_lastCubeSentAt; }
    const QString & linearKey() const { return m_linearKey; }
    const QString & aisstreamKey() const { return m_aisstreamKey; }
    const QString & whiskystatsKey() const { return m_whiskystatsKey; }
    const OptionalText & linearError() const { return m_linearError; }
    const OptionalBytes & lastCubeDigest() const { return m_lastCubeDigest; }
    const OptionalTime & lastStaleModuleRestart() const { return m_lastStaleModuleRestart; }
    const OptionalText & barDataURL() const { return m_barDataURL; }
    const OptionalText & barDataError() const { return m_barDataError; }
    const OptionalText & barAppBusy() const { return m_barAppBusy; }
    const OptionalTime & lastPresenceAt() const { return m_lastPresenceAt; }
    const OptionalBool & barScreenOn() const { return m_barScreenOn; }
    const QString & barCycleStatus() const { return m_barCycleStatus; }
    const QString & presenceStatus() const { return m_presenceStatus; }
    const OptionalTime & lastPagePublishedAt() const { return m_lastPagePublishedAt; }
    const OptionalTime & lastCoverRefreshAt() const { return m_lastCoverRefreshAt; }
    bool showingVivoWiFi() const { return m_showingVivoWiFi; }
    int vivoLayerIndex() const { return m_vivoLayerIndex; }
    const OptionalText & currentPageId() const { return m_currentPageId; }
    const std::optional<LocationCache> & locationCache() const { return m_locationCache; }
    const std::optional<LocationFailure> & locationFailure() const { return m_locationFailure; }
    const OptionalText & browserRequestPending() const { return m_browserRequestPending; }
    const TextSet & addressChecks() const { return m_addressChecks; }

    void setDiscovered(const QList<DiveVez> &value);
    void setPaired(const PairedList &value);
    void setSelectedSerial(const OptionalText &value);
    void setModules(const QList<AttachedModule> &value);
    void setSelectedModuleSerial(const OptionalText &value);
    void setIsScanning(bool value);
    void setIsWorking(bool value);
    void setStatusLine(const QString &value);
    void setLog(const QList<LogEntry> &value);
    void setPairingPrompt(const OptionalText &value);
    void setShowingAddIP(bool value);
    void setShowingConnect(bool value);
    void setNav(NavItem value);
    void setShowActivity(bool value);
    void setScanStartedAt(const OptionalTime &value);
    void setPairingStartedAt(const OptionalTime &value);
    void setSelectedAddon(Theme value);
    void setSelectedApp(const OptionalText &value);
    void setNowPlaying(const AppleMusic::NowPlaying &value);
    void setLastWeather(const OptionalWeather &value);
    void setThemeRunning(bool value);
    void setCurrentThemeLabel(const QString &value);
    void setDivevezPages(const PageList &value);
    void setBarApps(const AppInfoList &value);
    void setTurnedOffApps(const TextSet &value);
    void setUnlistedBarApps(const TextMap &value);
    void setStoreApps(const StoreAppList &value);
    void setStoreScreensavers(const StoreAppList &value);
    void setAppStatus(const AppStatusMap &value);
    void setAppBusy(const OptionalText &value);
    void setAppStoreError(const OptionalText &value);
    void setStaleCatalogue(const VersionCodeMap &value);
    void setBarAppError(const OptionalText &value);
    void setAdbStatus(const AdbStatus &value);
    void setAdbBusy(bool value);
    void setBarSoftware(const BarSoftwareStatus &value);
    void setBarSoftwareBusy(const OptionalText &value);
    void setBarHome(const BarHomeStatus &value);
    void setBarHomeBusy(const OptionalText &value);
    void setScreensaver(const OptionalScreensaver &value);
    void setLink(const LinkState &value);
    void setBarFirewall(const BarFirewallState &value);
    void setBarFirewallWanted(bool value);
    void setLastBarBootID(const OptionalText &value);
    void setPushCount(qint64 value);
    void setLastKnobVolume(const OptionalInt &value);
    void setLastPublishedVivoLayers(int value);
    void setVivoWiFi(const ModuleWiFiMap &value);
    void setDoctorItems(const QList<DoctorItem> &value);
    void setDoctorRunning(bool value);
    void setDoctorRanAt(const OptionalTime &value);
    void setLastPushAt(const OptionalTime &value);
    void setLastVolumePushAt(const OptionalTime &value);
    void setVivoLayerNames(const QStringList &value);
    void setVivoLayerImages(const LayerImageMap &value);
    void setVivoLayerShowing(const OptionalInt &value);
    void setVivoWidgetShowing(const OptionalInt &value);
    void setVivoScreenOn(const OptionalBool &value);
    void setVivoWiFiState(const OptionalInt &value);
    void setDeviceStateAt(const OptionalTime &value);
    void setCubeProgress(const StepProgress &value);
    void setPageProgress(const StepProgress &value);
    void setLastCubeSentAt(const OptionalTime &value);
    void setLinearKey(const QString &value);
    void setAisstreamKey(const QString &value);
    void setWhiskystatsKey(const QString &value);
    void setLinearError(const OptionalText &value);
    void setLastCubeDigest(const OptionalBytes &value);
    void setLastStaleModuleRestart(const OptionalTime &value);
    void setBarDataURL(const OptionalText &value);
    void setBarDataError(const OptionalText &value);
    void setBarAppBusy(const OptionalText &value);
    void setLastPresenceAt(const OptionalTime &value);
    void setBarScreenOn(const OptionalBool &value);
    void setBarCycleStatus(const QString &value);
    void setPresenceStatus(const QString &value);
    void setLastPagePublishedAt(const OptionalTime &value);
    void setLastCoverRefreshAt(const OptionalTime &value);
    void setShowingVivoWiFi(bool value);
    void setVivoLayerIndex(int value);
    void setCurrentPageId(const OptionalText &value);
    void setLocationCache(const std::optional<LocationCache> &value);
    void setLocationFailure(const std::optional<LocationFailure> &value);
    void setBrowserRequestPending(const OptionalText &value);
    void setAddressChecks(const TextSet &value);

    std::optional<Store::PairedDiveVez> selectedDiveVez() const;
    std::optional<AttachedModule> selectedModule() const;
    bool cubeOffline() const;
    bool cubePackageStale() const;

    Store &store() const { return *m_store; }
    QSettings &defaults() const { return *m_defaults; }
    BarIoThread &barIo() const { return *m_barIo; }
    BarPages &barPages() const { return *m_barPages; }
    WakeSignal &musicWake() const { return *m_musicWake; }
    WakeSignal &presenceWake() const { return *m_presenceWake; }
    const Environment &environment() const { return m_env; }
    // The sound output: the environment's, else the shared one.
    MacAudio &audio() const;
    AppSettings *serviceSettings() const { return m_serviceSettings; }
    void setServiceSettings(AppSettings *settings) { m_serviceSettings = settings; }
    QProcess *presenceLog() const { return m_presenceLog; }
    void setPresenceLog(QProcess *process) { m_presenceLog = process; }

    // ---- Reporting and lookups

    // Sets the status line; while the wire log is on also puts an entry at the top of the
    // activity log (at most 400), while it is off empties the log.
    void say(const QString &text);
    // The session for one operation on a paired bar; none without a stored token.
    std::optional<DiveVezSession> session(const Store::PairedDiveVez &bar);
    // The address to use for a bar now: a discovered address of a paired bar with pin and
    // token is used only once confirmed (the check starts here).
    std::optional<QString> address(const QString &serial);
    // PNG of straight R, G, B, A bytes (premultiplied, as the cube's drawing makes them).
    static std::optional<QByteArray> pngData(const QByteArray &fromRGBA, int width, int height);

    // ---- Finding, adding and pairing bars (AppModelBars.cpp)

    void scan();
    void addDiveVez(const QString &byIP);
    void pair(const DiveVez &bar);
    void unpair(const Store::PairedDiveVez &bar);
    void refreshModules();
    void loadCachedModules();
    void confirmAddress(const QString &newAddress, const Store::PairedDiveVez &bar);
    void reportSecretMigration();

    // ---- The link and push answers (AppModelLink.cpp)

    void startLink();
    void stopLink();
    void notePush(const QString &type);
    // The table that answers the bar's pushes and PC-control commands; areas register
    // theirs here.
    PushRouter &pushRouter() { return m_pushRouter; }
    // An integer from a decoded JSON value: integers, other numbers cut toward zero, texts
    // of an optional sign and decimal digits; none otherwise.
    static std::optional<qint64> intValue(const std::optional<QJsonValue> &value);
    // The percentage in use of the volume that holds the home folder; 0 when unknown.
    int diskUsedPercent() const;
    static int diskUsedPercentOf(const QString &path);
    ActiveLink &activeLink() const { return *m_activeLink; }

    // ---- PC control from the bar (AppModelPCControl.cpp)

    void handlePCControl(const std::optional<QJsonValue> &payload);
    void stepVivoLayer(int step);
    void confirmOpenBrowser(const QUrl &url);

    // ---- What other parts of the application run (AppModelServices.cpp)

    void startMusicPolling(AppSettings *settings);
    void startDailyCoverRefresh(AppSettings *settings);
    void startClaudeWatch(AppSettings *settings);
    void startBarDataServer(AppSettings *settings);
    void startPresence(AppSettings *settings);
    void resumeCubeRotation();
    void setBarFirewall(bool on);
    void startBarCycle(AppSettings *settings);
    void showQuillmorPageIfPublished();
    void afterBarConnected();
    void publishQuillmorPage(AppSettings *settings);
    void sendToCube(AppSettings *settings);
    // Pages on the bar made elsewhere: all but the standard page and the Quillmor page.
    PageList foreignPages() const;
    // The attached picture cube: the selected module when it is one, else the first.
    std::optional<QString> dezeRudeSerial() const;
    // The bar's reply code (200 when shown); none without a bar, session, cube or reply.
    QCoro::Task<std::optional<qint64>> showCubeCard(int card, std::optional<DiveVezSession> session, std::optional<QString> cubeSerial);
    QCoro::Task<> switchPage(DiveVezSession session, QString pageId);

Q_SIGNALS:
    void discoveredChanged();
    void pairedChanged();
    void selectedSerialChanged();
    void modulesChanged();
    void selectedModuleSerialChanged();
    void isScanningChanged();
    void isWorkingChanged();
    void statusLineChanged();
    void logChanged();
    void pairingPromptChanged();
    void showingAddIPChanged();
    void showingConnectChanged();
    void navChanged();
    void showActivityChanged();
    void scanStartedAtChanged();
    void pairingStartedAtChanged();
    void selectedAddonChanged();
    void selectedAppChanged();
    void nowPlayingChanged();
    void lastWeatherChanged();
    void themeRunningChanged();
    void currentThemeLabelChanged();
    void divevezPagesChanged();
    void barAppsChanged();
    void turnedOffAppsChanged();
    void unlistedBarAppsChanged();
    void storeAppsChanged();
    void storeScreensaversChanged();
    void appStatusChanged();
    void appBusyChanged();
    void appStoreErrorChanged();
    void staleCatalogueChanged();
    void barAppErrorChanged();
    void adbStatusChanged();
    void adbBusyChanged();
    void barSoftwareChanged();
    void barSoftwareBusyChanged();
    void barHomeChanged();
    void barHomeBusyChanged();
    void screensaverChanged();
    void linkChanged();
    void barFirewallChanged();
    void lastKnobVolumeChanged();
    void vivoWiFiChanged();
    void doctorItemsChanged();
    void doctorRunningChanged();
    void doctorRanAtChanged();
    void vivoLayerNamesChanged();
    void vivoLayerImagesChanged();
    void vivoLayerShowingChanged();
    void vivoWidgetShowingChanged();
    void vivoScreenOnChanged();
    void vivoWiFiStateChanged();
    void deviceStateAtChanged();
    void cubeProgressChanged();
    void pageProgressChanged();
    void lastCubeSentAtChanged();
    void linearKeyChanged();
    void aisstreamKeyChanged();
    void whiskystatsKeyChanged();
    void linearErrorChanged();
    void barDataURLChanged();
    void barDataErrorChanged();
    void barAppBusyChanged();
    void barScreenOnChanged();
    void barCycleStatusChanged();
    void presenceStatusChanged();
    void lastPagePublishedAtChanged();
    void lastCoverRefreshAtChanged();
    void showingVivoWiFiChanged();
    void currentPageIdChanged();

private:
    template<typename T, typename V>
    void assign(T &member, V &&value, void (AppModel::*changed)())
    {
        if (member == value)
            return;
        member = std::forward<V>(value);
        Q_EMIT (this->*changed)();
    }
    void startUp();
    void selectModuleAfterListing();
    DiveVezSession sessionFor(const QString &ip, const QString &token, const std::optional<QString> &pin) const;

    Environment m_env;
    Store *m_store;
    QSettings *m_defaults;
    std::unique_ptr<BarIoThread> m_ownBarIo;
    BarIoThread *m_barIo;
    std::unique_ptr<WakeSignal> m_musicWake;
    std::unique_ptr<WakeSignal> m_presenceWake;
    std::unique_ptr<BarPages> m_barPages;
    std::unique_ptr<ActiveLink> m_activeLink;
    QPointer<AppSettings> m_serviceSettings;
    QPointer<QProcess> m_presenceLog;

    // The handles of the long-running loops of the other parts.
    std::unique_ptr<LoopHandle> m_musicPollTask;
    std::unique_ptr<LoopHandle> m_barFirewallTask;
    std::unique_ptr<LoopHandle> m_coverRefreshTask;
    std::unique_ptr<LoopHandle> m_claudeWatchTask;
    std::unique_ptr<LoopHandle> m_barDataTask;
    std::unique_ptr<LoopHandle> m_presenceTask;
    std::unique_ptr<LoopHandle> m_barCycleTask;
    std::unique_ptr<LoopHandle> m_themeTask;

    QList<DiveVez> m_discovered;
    PairedList m_paired;
    OptionalText m_selectedSerial;
    QList<AttachedModule> m_modules;
    OptionalText m_selectedModuleSerial;
    bool m_isScanning{false};
    bool m_isWorking{false};
    QString m_statusLine{QStringLiteral("Ready.")};
    QList<LogEntry> m_log;
    OptionalText m_pairingPrompt;
    bool m_showingAddIP{false};
    bool m_showingConnect{false};
    NavItem m_nav{NavItem::diveVezPage};
    bool m_showActivity{false};
    OptionalTime m_scanStartedAt;
    OptionalTime m_pairingStartedAt;
    Theme m_selectedAddon{Theme::weather};
    OptionalText m_selectedApp;
    AppleMusic::NowPlaying m_nowPlaying;
    OptionalWeather m_lastWeather;
    bool m_themeRunning{false};
    QString m_currentThemeLabel;
    PageList m_divevezPages;
    AppInfoList m_barApps;
    TextSet m_turnedOffApps;
    TextMap m_unlistedBarApps;
    StoreAppList m_storeApps;
    StoreAppList m_storeScreensavers;
    AppStatusMap m_appStatus;
    OptionalText m_appBusy;
    OptionalText m_appStoreError;
    VersionCodeMap m_staleCatalogue;
    OptionalText m_barAppError;
    AdbStatus m_adbStatus;
    bool m_adbBusy{false};
    BarSoftwareStatus m_barSoftware;
    OptionalText m_barSoftwareBusy;
    BarHomeStatus m_barHome;
    OptionalText m_barHomeBusy;
    OptionalScreensaver m_screensaver;
    LinkState m_link;
    BarFirewallState m_barFirewall;
    bool m_barFirewallWanted{false};
    OptionalText m_lastBarBootID;
    qint64 m_pushCount{0};
    OptionalInt m_lastKnobVolume;
    int m_lastPublishedVivoLayers{1};
    ModuleWiFiMap m_vivoWiFi;
    QList<DoctorItem> m_doctorItems;
    bool m_doctorRunning{false};
    OptionalTime m_doctorRanAt;
    OptionalTime m_lastPushAt;
    OptionalTime m_lastVolumePushAt;
    QStringList m_vivoLayerNames;
    LayerImageMap m_vivoLayerImages;
    OptionalInt m_vivoLayerShowing;
    OptionalInt m_vivoWidgetShowing;
    OptionalBool m_vivoScreenOn;
    OptionalInt m_vivoWiFiState;
    OptionalTime m_deviceStateAt;
    StepProgress m_cubeProgress;
    StepProgress m_pageProgress;
    OptionalTime m_lastCubeSentAt;
    QString m_linearKey;
    QString m_aisstreamKey;
    QString m_whiskystatsKey;
    OptionalText m_linearError;
    OptionalBytes m_lastCubeDigest;
    OptionalTime m_lastStaleModuleRestart;
    OptionalText m_barDataURL;
    OptionalText m_barDataError;
    OptionalText m_barAppBusy;
    OptionalTime m_lastPresenceAt;
    OptionalBool m_barScreenOn;
    QString m_barCycleStatus{QStringLiteral("Off.")};
    QString m_presenceStatus{QStringLiteral("Off.")};
    OptionalTime m_lastPagePublishedAt;
    OptionalTime m_lastCoverRefreshAt;
    bool m_showingVivoWiFi{false};
    int m_vivoLayerIndex{0};
    OptionalText m_currentPageId;
    std::optional<LocationCache> m_locationCache;
    std::optional<LocationFailure> m_locationFailure;
    OptionalText m_browserRequestPending;
    TextSet m_addressChecks;

    // Answers the bar's pushes; this computer's figures and the volume are answered on the
    // bar I/O thread (AppModelLink.cpp, AppModelPCControl.cpp).
    PushRouter m_pushRouter;
    void registerPushAnswers();
    void registerPCControl();
};

Q_DECLARE_METATYPE(AppModel::LogEntry)
