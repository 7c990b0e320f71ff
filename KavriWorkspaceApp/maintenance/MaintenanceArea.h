#pragma once

// The bar's upkeep: the debug bridge, the firewall, the home app, cycling apps on the
// bar's screen, presence from the sense cube, and the repairs of the launcher and the cube.
//
// Model members held here: adbStatus, adbBusy, barHome, barHomeBusy, barFirewall,
// barFirewallWanted, barFirewallTask, lastBarBootID (one per bar), lastStaleModuleRestart,
// presenceTask, presenceLog, lastPresenceAt, presenceWake, barScreenOn, barCycleTask,
// barCycleStatus, presenceStatus.

#include "core/StateTypes.h"
#include "core/shared/AdbBridge.h"
#include "core/shared/BarHomeStatus.h"
#include "core/shared/MaintenanceSeams.h"
#include "foundation/CancelToken.h"
#include "foundation/OneShot.h"
#include "foundation/WakeSignal.h"
#include "maintenance/AdbStatus.h"
#include "maintenance/BarFirewallState.h"
#include "maintenance/DoctorAction.h"
#include "maintenance/MaintenanceNeighbours.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <qcoro/qcorotask.h>

class AppSettings;
class SenseReader;
struct AreaContext;

class MaintenanceArea : public QObject
{
    Q_OBJECT
public:
    Q_PROPERTY(AdbStatus adbStatus READ adbStatus NOTIFY adbStatusChanged)
    Q_PROPERTY(bool adbBusy READ adbBusy NOTIFY adbBusyChanged)
    Q_PROPERTY(BarHomeStatus barHome READ barHome NOTIFY barHomeChanged)
    Q_PROPERTY(OptionalText barHomeBusy READ barHomeBusy NOTIFY barHomeBusyChanged)
    Q_PROPERTY(BarFirewallState barFirewall READ barFirewall NOTIFY barFirewallChanged)
    Q_PROPERTY(OptionalBool barScreenOn READ barScreenOn NOTIFY barScreenOnChanged)
    Q_PROPERTY(QString barCycleStatus READ barCycleStatus NOTIFY barCycleStatusChanged)
    Q_PROPERTY(QString presenceStatus READ presenceStatus NOTIFY presenceStatusChanged)

    // Seconds between the firewall's re-applications while it is wanted and the link is up.
    static constexpr double firewallReapplySeconds = 120;
    // The wait for the bar to finish booting after a connection: reads, and the pause between.
    static constexpr int bootReads = 40;
    static constexpr double bootReadPauseSeconds = 3;
    // The pause before the cube's display is restored after the bar restarted.
    static constexpr double cubeWakeDelaySeconds = 10;
    // The pauses of the bridge's set-up before it looks at the bar again.
    static constexpr double usbSwitchPauseSeconds = 2;
    static constexpr double persistPauseSeconds = 3;

    // Kept apart from this header, so the model's environment holds them without it.
    using Seams = MaintenanceSeams;

    // What it reads and writes elsewhere, filled by the model.
    using Neighbours = MaintenanceNeighbours;

    MaintenanceArea(const AreaContext &context, const Seams &seams, Neighbours neighbours = {}, QObject *parent = nullptr);
    ~MaintenanceArea() override;

    // ---- State

    const AdbStatus &adbStatus() const { return m_adbStatus; }
    bool adbBusy() const { return m_adbBusy; }
    const BarHomeStatus &barHome() const { return m_barHome; }
    const OptionalText &barHomeBusy() const { return m_barHomeBusy; }
    const BarFirewallState &barFirewall() const { return m_barFirewall; }
    bool barFirewallWanted() const { return m_barFirewallWanted; }
    // The boot identifier last read from the bar with `serial`.
    std::optional<QString> lastBarBootID(const QString &serial) const;
    const OptionalTime &lastStaleModuleRestart() const { return m_lastStaleModuleRestart; }
    const OptionalTime &lastPresenceAt() const { return m_lastPresenceAt; }
    const OptionalBool &barScreenOn() const { return m_barScreenOn; }
    const QString &barCycleStatus() const { return m_barCycleStatus; }
    const QString &presenceStatus() const { return m_presenceStatus; }
    // The running reader of the bar's log that presence follows; null when none runs.
    QProcess *presenceLog() const { return m_presenceLog; }
    WakeSignal &presenceWake() { return m_presenceWake; }
    // The sense cube's reader of its page.
    SenseReader &senseReader() const { return *m_senseReader; }

    // What the screenshot mode shows, and the reader the quit ends; the rest of the state is
    // the area's own (below, private).
    void setAdbStatus(const AdbStatus &value);
    void setBarFirewallState(const BarFirewallState &value);
    void setLastPresenceAt(const OptionalTime &value) { m_lastPresenceAt = value; }
    void setBarScreenOn(const OptionalBool &value);
    void setPresenceStatus(const QString &value);
    void setPresenceLog(QProcess *process) { m_presenceLog = process; }

    // ---- The debug bridge (MaintenanceAreaBridge.cpp)

    // The adb tool, looked up afresh.
    std::optional<QString> findAdb() const;
    // The bridge to the selected bar; none without a tool, a selected bar or its address.
    std::optional<AdbBridge> adbForBar() const;
    // Refreshes adbStatus: the tool, the bars on USB, the selected bar on the network, whether
    // it accepts this computer and keeps the bridge over reboots. Published once, at the end.
    void checkAdb();
    // Switches the first bar on USB of the last check to the network, then checks again.
    void enableWifiAdbOverUSB();
    // Keeps the selected bar's network bridge on after reboots.
    void makeWifiAdbPersistent();

    // ---- Hardening (MaintenanceAreaHardening.cpp)

    // Keeps the firewall on the bar wanted on or off: applies the wish now and, while it is
    // on, again every firewallReapplySeconds when the link is up.
    void setBarFirewall(bool on);
    // Brings the bar in line with barFirewallWanted and publishes what it reads back.
    // Applications run one at a time: one asked for during a run is served by one fresh run
    // after it, which this waits for.
    QCoro::Task<> applyBarFirewall();
    // Work after the link to the bar is up: the boot identifier, the end of booting, the
    // firewall again when wanted, and after a restart the cube's display.
    void afterBarConnected();

    // ---- The home app (MaintenanceAreaHome.cpp)

    // The companion home app's package and component.
    static QString quillmorHomePackage();
    static QString quillmorHomeComponent();
    // The vendor launcher's home activity.
    static QString vendorHomeComponent();
    // Reads the installed companion home app and the bar's current home into barHome.
    void checkBarHome();
    // Installs the companion home app from the APKs beside the executable.
    void installBarHome();
    // Makes the companion home app (true) or the vendor's launcher (false) the bar's home.
    void setBarHome(bool quillmor);
    // A connected bridge to the selected bar, or none with a sentence in barHome's message.
    QCoro::Task<std::optional<AdbBridge>> homeBridge();

    // ---- App cycling (MaintenanceAreaCycle.cpp)

    // The packages to cycle through: the chosen companion pages (none chosen: every page),
    // those the bar lists when its list is known, in the pages' own order.
    QStringList barCyclePackages() const;
    // Starts (or restarts) the cycle loop: a turn whenever one is due, checked every 5 s.
    void startBarCycle();
    // One turn on the bar; leaves its verdict in barCycleStatus and answers the seconds
    // until the next one.
    QCoro::Task<double> barCycleTurn();

    // ---- Presence (MaintenanceAreaPresence.cpp)

    // Starts (or restarts) presence: the bar's screen stays on while someone is near. Once
    // the services have their settings (AreaContext::settings), presence also starts and
    // ends by itself as their presence setting changes, whoever changes it.
    void startPresence();
    // Ends presence and gives the bar its ordinary screen time-out back.
    void stopPresence();
    // The bar address whose screen-off time-out the presence loop has raised and not yet
    // written back; none when nothing is raised.
    const std::optional<QString> &presenceRaisedAt() const { return m_presenceRaisedAt; }
    // At quit: gives a raised bar its ordinary time-out back, waiting at most
    // quitWriteBackSeconds for the tool (then it is killed). Blocks; for the quit only.
    void writeBackBeforeQuit();
    static constexpr double quitWriteBackSeconds = 3;

    // ---- Repairs (MaintenanceAreaRepairs.cpp)

    // Restarts the vendor's launcher on the bar; true when it runs again. `reason` completes
    // the user's sentence.
    QCoro::Task<bool> restartBarLauncher(QString reason);
    // Whether the cube spoke on the module bus in the last 30 s by the bar's own clock;
    // none when the bar cannot be asked.
    QCoro::Task<std::optional<bool>> cubeAnswersOnBus();
    // Restarts the launcher when the bar calls the cube offline while it still answers on
    // the bus, at most once in 30 minutes; true when that was done and worked.
    QCoro::Task<bool> recoverStaleCubeModule();
    // The repair for the cube's Wi-Fi: the bar's stored hotspot when there is one, else
    // the cube's Wi-Fi sheet.
    DoctorAction hotspotAction(const QString &cubeSerial) const;
    void setCubeScreen(bool on, const QString &cubeSerial);
    void restartCube(const QString &cubeSerial);

    // ---- Device state (MaintenanceAreaDeviceState.cpp)

    // The cube the user works with: the selected module when it is a cube, else the first.
    std::optional<AttachedModule> firstDezeRude() const;
    // Reads the cube's card, screen and Wi-Fi and the bar's pages into the model. A refresh
    // asked for while one runs waits for that one instead of reading again.
    QCoro::Task<> refreshDeviceState();
    // The one current fault of the bar (cube false) or the picture cube, with its repair.
    struct DeviceFault {
        QString message;
        DoctorAction action; // every fault has its repair
        friend bool operator==(const DeviceFault &, const DeviceFault &) = default;
    };
    std::optional<DeviceFault> deviceFault(bool cube) const;

    // Ends the firewall, presence and cycling loops.
    void stop();

Q_SIGNALS:
    void adbStatusChanged();
    void adbBusyChanged();
    void barHomeChanged();
    void barHomeBusyChanged();
    void barFirewallChanged();
    void barScreenOnChanged();
    void barCycleStatusChanged();
    void presenceStatusChanged();
    // The cube with this serial wants its display restored (after the bar restarted, or as
    // the repair of a black screen).
    void cubeDisplayRecoveryWanted(const QString &cubeSerial);
    // The repair of the cube's Wi-Fi: the cube is to join this network.
    void cubeWiFiWanted(const QString &cubeSerial, const QString &ssid, const QString &password);
    // What the refresh of the device state and the repairs learned of the cube.
    void cubeShowingRead(int layer, int widget);
    void cubeScreenKnown(bool on);
    void cubeWiFiStateRead(int state);
    void cubeNetworkRead(const QString &cubeSerial, const DiveVezSession::ModuleWiFi &network);
    void deviceStateRead(const QDateTime &at);
    // A companion app arrived on the bar: the configuration should be pushed at once.
    void configPushWanted();

private:
    friend struct MaintenanceAreaTestAccess; // tests/support: sets the area's own members

    void setAdbBusy(bool value);
    // Stores the home status whole (the operation that switches the home is setBarHome(bool)).
    void storeBarHome(const BarHomeStatus &value);
    void setBarHomeBusy(const OptionalText &value);
    void setBarFirewallWanted(bool value) { m_barFirewallWanted = value; }
    void setLastStaleModuleRestart(const OptionalTime &value) { m_lastStaleModuleRestart = value; }
    void setBarCycleStatus(const QString &value);

    std::optional<QString> selectedAddress() const;
    std::optional<QString> localAddressToward(const QString &barAddress) const;
    QCoro::Task<> applyFirewallOnce();
    // homeBridge for an install or a switch: without a bridge the busy text is cleared.
    QCoro::Task<std::optional<AdbBridge>> homeBridgeOrIdle();
    // Presence: the loop, the reader's end, and a proximity line.
    QCoro::Task<> runPresence(QString tool, QPointer<AppSettings> settings, CancelToken token);
    // What the presence loop carries from pass to pass.
    struct PresenceLoop {
        QString tool;
        QPointer<AppSettings> settings;
        CancelToken token;
        std::optional<QString> tailHost;        // the address the reader follows
        bool wasPresent = false;
        std::optional<qint64> lastScreenReadMs; // none: never, or to be read again
    };
    // One pass's reading of the proximity lines against the settings' minutes.
    struct PresenceVerdict {
        std::optional<double> since; // seconds since the last proximity line; none: never
        qint64 minutes = 0;
        bool present = false;
        bool gone = false;
        bool raised = false; // the bar's time-out is raised
    };
    enum class PresenceReader { follows, refused, ended };
    // The steps of one pass: the reader of the bar's log, the verdict, the screen (read when
    // due; none when the loop is to end), and what the verdict asks of the bar (the wait
    // before the next pass; none when the loop is to end).
    QCoro::Task<PresenceReader> followPresenceLog(PresenceLoop &loop, AdbBridge bridge);
    PresenceVerdict presenceVerdict(const PresenceLoop &loop) const;
    QCoro::Task<std::optional<bool>> presenceScreen(PresenceLoop &loop, AdbBridge bridge, PresenceVerdict verdict);
    QCoro::Task<std::optional<double>> actOnPresence(PresenceLoop &loop, AdbBridge bridge, PresenceVerdict verdict, bool screenOn);
    // Follows the presence setting of the context's settings: starts or ends presence when
    // its value changes.
    void followPresenceSetting();
    void presenceSettingChanged();
    void endPresenceLog();
    void notePresence();

    const AreaContext &m_context;
    const MaintenanceSeams m_seams;
    const Neighbours m_neighbours;
    LoopHandle m_barFirewallTask;
    LoopHandle m_presenceTask;
    LoopHandle m_barCycleTask;
    WakeSignal m_presenceWake;
    WakeSignal m_barCycleSleep; // the cycle loop sleeps on it; the switch signals it
    WakeSignal m_presenceRetry; // presence's wait after a refusal; nothing signals it
    WakeSignal m_pauses; // the bridge's waits; ended when the area goes
    QPointer<QProcess> m_presenceLog;
    QMetaObject::Connection m_presenceSettingFollow;
    std::optional<bool> m_presenceWanted; // the presence setting as last followed
    SenseReader *m_senseReader; // a child of this area
    // Firewall applications: whether one runs, and who waits for the next.
    bool m_firewallRunning = false;
    QList<OneShot<bool>> m_firewallWaiting;
    QHash<QString, QString> m_lastFirewallAllowing; // by bar serial: the last read-back

    AdbStatus m_adbStatus;
    bool m_adbBusy{false};
    BarHomeStatus m_barHome;
    OptionalText m_barHomeBusy;
    BarFirewallState m_barFirewall;
    bool m_barFirewallWanted{false};
    QHash<QString, QString> m_lastBarBootIDs; // by bar serial
    OptionalTime m_lastStaleModuleRestart;
    std::optional<qint64> m_lastStaleModuleRestartMs; // the same moment on the monotonic clock
    std::optional<QString> m_presenceRaisedAt;
    std::optional<qint64> m_lastPresenceMs; // lastPresenceAt on the monotonic clock
    QList<OneShot<bool>> m_refreshWaiting; // refreshes asked for while one runs
    bool m_refreshRunning = false;
    OptionalTime m_lastPresenceAt;
    OptionalBool m_barScreenOn;
    QString m_barCycleStatus{QStringLiteral("Off.")};
    QString m_presenceStatus{QStringLiteral("Off.")};
};
