#pragma once

#include "core/AreaContext.h"
#include "core/NavItem.h"
#include "core/PushRouter.h"
#include "core/StateTypes.h"
#include "foundation/Store.h"
#include "protocol/AttachedModule.h"
#include "protocol/Discovery.h"
#include "protocol/DiveVez.h"
#include "protocol/DiveVezLink.h"
#include "protocol/Proto.h"
// The environment keeps each area's test seams by value.
#include "core/shared/CubeSeams.h"
#include "core/shared/DoctorSeams.h"
#include "core/shared/MaintenanceSeams.h"
#include "core/shared/SoftwareSeams.h"
#include "core/shared/WeatherSeams.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ActiveLink;
class AppSettings;
class AreaSignals;
class BarIoThread;
class BarPages;
class CubeArea;
class Doctor;
class MacAudio;
class MaintenanceArea;
class PagePublisher;
class QSettings;
class QUrl;
class SoftwareArea;
class WeatherArea;

// The one central model of the application: the bars found and paired, the selected bar
// and its modules, the link to it, the status line and activity log, the sheets and the
// page in view. Main thread only.
//
// Every other area of the application is an object of its own, created and owned here and
// reached by an accessor named for it (barPages(), cube(), publisher(), weather(),
// maintenance(), doctor(), software()); each area header lists the model members it holds.
// Areas get a narrow AreaContext, never the model.
//
// Published members are properties with a change signal; a setter stores and announces
// only a value that differs, but runs the member's change rule on every assignment. The
// setters the views use to express the user's wishes are public; the rest are the model's
// own. The methods are defined in one source file per topic: AppModel.cpp (state,
// reporting, start-up), AppModelBars.cpp (finding, adding and pairing bars, modules),
// AppModelLink.cpp (the link and push answers) and AppModelPCControl.cpp (PC control from
// the bar).
class AppModel : public QObject
{
    Q_OBJECT
public:
    using PairedList = QList<Store::PairedDiveVez>;
    using OptionalText = ::OptionalText;
    using OptionalTime = ::OptionalTime;
    using OptionalInt = ::OptionalInt;
    using TextSet = QSet<QString>;
    using LinkState = DiveVezLink::State;

    // One report in the activity log.
    struct LogEntry {
        QUuid id;
        QDateTime time;
        QString text;
        friend bool operator==(const LogEntry &, const LogEntry &) = default;
    };

    // Asks the user whether to open a web page the bar asked for; `answer` is called once
    // with true for "Open". The question must not block the main thread.
    using BrowserConfirmer = std::function<void(const QString &message, const QString &informative,
                                                std::function<void(bool open)> answer)>;

    // What the model reaches outside itself. Empty members take the real thing; tests point
    // them at loopback, a temporary store or a fake. An area's own seams are kept here
    // under the area's name and handed to it when it is created.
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
        WeatherSeams weather;                            // the location fix, the services' addresses
        MaintenanceSeams maintenance;                    // the adb tool, this computer's address
        DoctorSeams doctor;                              // the weather, the questions and windows it opens
        SoftwareSeams software;                          // the vendor's hosts and trust, APK and cache folders
        CubeSeams cube;                                  // this computer's power state, the Claude Code figures, the repairs
    };

    // Waits of the finding and pairing operations, in seconds.
    static constexpr double scanSeconds = 8;
    static constexpr double probeSeconds = 3;
    static constexpr double pairingWindow = 30;
    static constexpr double addressCheckSeconds = 6;
    static constexpr double moduleScanSeconds = 16;
    static constexpr int maxLogEntries = 400;
    static inline const QString clientName = QStringLiteral("Quillmor for Linux");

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
    Q_PROPERTY(LinkState link READ link NOTIFY linkChanged)
    Q_PROPERTY(OptionalInt lastKnobVolume READ lastKnobVolume NOTIFY lastKnobVolumeChanged)
    Q_PROPERTY(OptionalText lastFailure READ lastFailure NOTIFY lastFailureChanged)
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)

    AppModel();
    explicit AppModel(Environment environment, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- The areas

    BarPages &barPages() const { return *m_barPages; }
    CubeArea &cube() const { return *m_cube; }
    PagePublisher &publisher() const { return *m_publisher; }
    WeatherArea &weather() const { return *m_weather; }
    MaintenanceArea &maintenance() const { return *m_maintenance; }
    Doctor &doctor() const { return *m_doctor; }
    SoftwareArea &software() const { return *m_software; }

    // ---- State

    const QList<DiveVez> &discovered() const { return m_discovered; }
    const PairedList &paired() const { return m_paired; }
    const OptionalText &selectedSerial() const { return m_selectedSerial; }
    const QList<AttachedModule> &modules() const { return m_modules; }
    const OptionalText &selectedModuleSerial() const { return m_selectedModuleSerial; }
    bool isScanning() const { return m_isScanning; }
    // True while any WorkHold is alive.
    bool isWorking() const { return m_workHolds > 0; }
    const QString &statusLine() const { return m_statusLine; }
    const QList<LogEntry> &log() const { return m_log; }
    const OptionalText &pairingPrompt() const { return m_pairingPrompt; }
    bool showingAddIP() const { return m_showingAddIP; }
    bool showingConnect() const { return m_showingConnect; }
    NavItem nav() const { return m_nav; }
    bool showActivity() const { return m_showActivity; }
    const OptionalTime &scanStartedAt() const { return m_scanStartedAt; }
    const OptionalTime &pairingStartedAt() const { return m_pairingStartedAt; }
    const LinkState &link() const { return m_link; }
    qint64 pushCount() const { return m_pushCount; }
    const OptionalTime &lastPushAt() const { return m_lastPushAt; }
    const OptionalTime &lastVolumePushAt() const { return m_lastVolumePushAt; }
    const OptionalInt &lastKnobVolume() const { return m_lastKnobVolume; }
    // How the operation the user started last (a scan, adding by address, pairing, a
    // module search) failed, as reported; none once the next one starts.
    const OptionalText &lastFailure() const { return m_lastFailure; }
    // What the window tells until the user dismisses it, oldest first: a file of Quillmor's
    // that could not be read and where a copy of it was kept.
    const QStringList &notices() const { return m_notices; }
    const OptionalText &browserRequestPending() const { return m_browserRequestPending; }
    const TextSet &addressChecks() const { return m_addressChecks; }

    std::optional<Store::PairedDiveVez> selectedDiveVez() const;
    std::optional<AttachedModule> selectedModule() const;
    // The attached picture cube: the selected module when it is one, else the first.
    std::optional<QString> dezeRudeSerial() const;

    // What the user asks for through the views. A change of the page wakes the music loop;
    // showActivity is written to the user defaults on every assignment.
    void setSelectedModuleSerial(const OptionalText &value);
    void setPairingPrompt(const OptionalText &value);
    void setShowingAddIP(bool value);
    void setShowingConnect(bool value);
    void setNav(NavItem value);
    void setShowActivity(bool value);
    // Set by the volume pushes, which are answered off the main thread.
    void setLastKnobVolume(const OptionalInt &value);

    // The busy flag: held by pairing, the module search and the longer work of the areas.
    WorkHold holdWork();

    Store &store() const { return *m_store; }
    QSettings &defaults() const { return *m_defaults; }
    BarIoThread &barIo() const { return *m_barIo; }
    const Environment &environment() const { return m_env; }
    // The sound output: the environment's, else the shared one.
    MacAudio &audio() const;
    // The settings handed over when the services start; null before.
    AppSettings *serviceSettings() const;
    void setServiceSettings(AppSettings *settings);

    // ---- Reporting and lookups

    // Sets the status line; while the wire log is on also puts an entry at the top of the
    // activity log (at most 400), while it is off empties the log.
    void say(const QString &text);
    // Empties the activity log (the user cleared it, or turned the diagnostic log off).
    void clearLog();
    // Replaces the activity log as a whole, newest first, at most maxLogEntries (the
    // screenshot mode's demo entries, kept whether or not the wire log is on).
    void replaceLog(const QList<LogEntry> &entries);
    // Reports the failure of the operation the user started last: said, and kept in
    // lastFailure so the window shows it where the user acted.
    void sayFailure(const QString &text);
    // Adds a notice for the window (and says it), once per text.
    void tell(const QString &notice);
    // The user read the oldest notice.
    void dismissNotice();
    // The session for one operation on a paired bar; none without a stored token.
    std::optional<DiveVezSession> session(const Store::PairedDiveVez &bar) const;
    // The address to use for a bar now: a discovered address of a paired bar with a token
    // is used only once confirmed (the check starts where discovery results arrive).
    std::optional<QString> address(const QString &serial) const;

    // ---- Choosing a bar

    // Switches to another paired bar: it becomes the selected bar, the window goes to its
    // DiveVez page and its modules come from its last scan. The bar selected already
    // changes nothing.
    void selectBar(const QString &serial);

    // ---- Finding, adding and pairing bars (AppModelBars.cpp)

    void scan();
    void addDiveVez(const QString &byIP);
    void pair(const DiveVez &bar);
    void unpair(const Store::PairedDiveVez &bar);
    // Pairs a paired bar again at the address in use, without its pin: for a bar whose
    // certificate changed. The new pin and token replace the old ones only when the pairing
    // succeeds.
    void pairAgain(const QString &serial);
    void refreshModules();
    void loadCachedModules();
    void confirmAddress(const QString &newAddress, const Store::PairedDiveVez &bar);
    void reportSecretMigration();
    // Tells the window when the list of paired bars could not be read at start.
    void reportUnreadableStore();

    // ---- The link and push answers (AppModelLink.cpp)

    void startLink();
    void stopLink();
    void notePush(const QString &type);
    // For the screenshot mode's demo bar: shows a connected link and these push figures
    // without a link. The link's own run replaces them once it starts.
    void showDemoLink(qint64 pushCount, const OptionalTime &lastPushAt, const OptionalTime &lastVolumePushAt);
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
    void confirmOpenBrowser(const QUrl &url);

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
    void linkChanged();
    void lastKnobVolumeChanged();
    void lastFailureChanged();
    void noticesChanged();

private:
    friend class WorkHold;
    friend struct AppModelTestAccess; // tests/support: sets the model's own members

    // The model's own setters. A change of the selection restarts the link and tells the
    // areas; a change of the attached cube resumes the cube's rotation.
    void setDiscovered(const QList<DiveVez> &value);
    void setPaired(const PairedList &value);
    void setSelectedSerial(const OptionalText &value);
    void setModules(const QList<AttachedModule> &value);
    void setIsScanning(bool value);
    void setStatusLine(const QString &value);
    void setLog(const QList<LogEntry> &value);
    void setScanStartedAt(const OptionalTime &value);
    void setPairingStartedAt(const OptionalTime &value);
    void setLink(const LinkState &value);
    void setPushCount(qint64 value) { m_pushCount = value; }
    void setLastPushAt(const OptionalTime &value) { m_lastPushAt = value; }
    void setLastVolumePushAt(const OptionalTime &value) { m_lastVolumePushAt = value; }
    void setBrowserRequestPending(const OptionalText &value) { m_browserRequestPending = value; }
    void setAddressChecks(const TextSet &value) { m_addressChecks = value; }
    void setLastFailure(const OptionalText &value);

    // Stores the selection and announces it; false when it did not change.
    bool changeSelection(const OptionalText &value);
    void releaseWork();
    void startUp();
    AreaContext makeContext();
    // Where discovery's results arrive: a paired bar found at another address is checked
    // there, once per address until the next scan.
    void checkMovedAddress(const DiveVez &found);
    void adoptPairing(const DiveVez &bar, const QString &label, const QString &token,
                      const std::optional<QString> &certSHA256, WorkHold hold);
    void selectModuleAfterListing();
    DiveVezSession sessionFor(const QString &ip, const QString &token, const std::optional<QString> &pin) const;

    Environment m_env;
    Store *m_store;
    QSettings *m_defaults;
    std::unique_ptr<BarIoThread> m_ownBarIo;
    BarIoThread *m_barIo;
    // Answers the bar's pushes; this computer's figures and the volume are answered on the
    // bar I/O thread (AppModelLink.cpp, AppModelPCControl.cpp). Made before the areas, which
    // register what they answer when they are made.
    PushRouter m_pushRouter;
    std::unique_ptr<AreaSignals> m_areaSignals;
    AreaContext m_context; // before the areas: they keep a reference to it
    std::unique_ptr<BarPages> m_barPages;
    std::unique_ptr<CubeArea> m_cube;
    std::unique_ptr<PagePublisher> m_publisher;
    std::unique_ptr<WeatherArea> m_weather;
    std::unique_ptr<MaintenanceArea> m_maintenance;
    std::unique_ptr<Doctor> m_doctor;
    std::unique_ptr<SoftwareArea> m_software;
    std::unique_ptr<ActiveLink> m_activeLink;

    QList<DiveVez> m_discovered;
    PairedList m_paired;
    OptionalText m_selectedSerial;
    QList<AttachedModule> m_modules;
    OptionalText m_selectedModuleSerial;
    bool m_isScanning{false};
    int m_workHolds{0};
    QString m_statusLine{QStringLiteral("Ready.")};
    QList<LogEntry> m_log;
    OptionalText m_pairingPrompt;
    bool m_showingAddIP{false};
    bool m_showingConnect{false};
    NavItem m_nav{NavItem::diveVezPage};
    bool m_showActivity{false};
    OptionalTime m_scanStartedAt;
    OptionalTime m_pairingStartedAt;
    LinkState m_link;
    qint64 m_pushCount{0};
    OptionalTime m_lastPushAt;
    OptionalTime m_lastVolumePushAt;
    OptionalInt m_lastKnobVolume;
    OptionalText m_browserRequestPending;
    TextSet m_addressChecks;
    OptionalText m_lastFailure;
    QStringList m_notices;

    void registerPushAnswers();
    void registerPCControl();
};

Q_DECLARE_METATYPE(AppModel::LogEntry)
