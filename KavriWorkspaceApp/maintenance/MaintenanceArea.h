#pragma once

// The bar's upkeep: the debug bridge, the firewall, the home app, cycling apps on the
// bar's screen, presence from the sense cube, and the repairs of the launcher and the cube.
//
// Model members held here: adbStatus, adbBusy, barHome, barHomeBusy, barFirewall,
// barFirewallWanted, barFirewallTask, lastBarBootID (one per bar), lastStaleModuleRestart,
// presenceTask, presenceLog, lastPresenceAt, presenceWake, barScreenOn, barCycleTask,
// barCycleStatus, presenceStatus.

#include "core/StateTypes.h"
#include "foundation/CancelToken.h"
#include "foundation/OneShot.h"
#include "foundation/WakeSignal.h"
#include "maintenance/AdbBridge.h"
#include "maintenance/AdbStatus.h"
#include "maintenance/BarFirewallState.h"
#include "maintenance/BarHomeStatus.h"
#include "maintenance/DoctorAction.h"
#include "maintenance/MaintenanceSeams.h"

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

    MaintenanceArea(const AreaContext &context, const Seams &seams, QObject *parent = nullptr);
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

    void setAdbStatus(const AdbStatus &value);
    void setAdbBusy(bool value);
    void setBarHome(const BarHomeStatus &value);
    void setBarHomeBusy(const OptionalText &value);
    void setBarFirewallState(const BarFirewallState &value);
    void setBarFirewallWanted(bool value) { m_barFirewallWanted = value; }
    void setLastStaleModuleRestart(const OptionalTime &value) { m_lastStaleModuleRestart = value; }
    void setLastPresenceAt(const OptionalTime &value) { m_lastPresenceAt = value; }
    void setBarScreenOn(const OptionalBool &value);
    void setBarCycleStatus(const QString &value);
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

    // ---- Operations
    // Starts (or restarts) presence: the bar's screen stays on while someone is near.
    void startPresence(AppSettings *settings);
    // Ends presence and gives the bar its ordinary screen time-out back.
    void stopPresence(AppSettings *settings);
    void startBarCycle(AppSettings *settings);
    // Restarts the vendor's launcher on the bar; true when it runs again. `reason` completes
    // the user's sentence.
    QCoro::Task<bool> restartBarLauncher(QString reason);
    // Restarts the launcher when the cube has gone quiet; true when that was done and worked.
    QCoro::Task<bool> recoverStaleCubeModule();
    // Reads the cube's and the bar's screen state again; done when the reads are.
    QCoro::Task<> refreshDeviceState();
    // The one current fault of the bar (cube false) or the picture cube, with its repair.
    struct DeviceFault {
        QString message;
        DoctorAction action;
        friend bool operator==(const DeviceFault &, const DeviceFault &) = default;
    };
    std::optional<DeviceFault> deviceFault(AppSettings *settings, bool cube) const;
    // The repair that points the cube with `cubeSerial` at the bar's hotspot, when it can.
    std::optional<DoctorAction> hotspotAction(const QString &cubeSerial) const;
    void setCubeScreen(bool on, const QString &cubeSerial);
    void restartCube(const QString &cubeSerial);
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
    // The bar restarted: the cube with this serial wants its display restored.
    void cubeDisplayRecoveryWanted(const QString &cubeSerial);

private:
    std::optional<QString> selectedAddress() const;
    std::optional<QString> localAddressToward(const QString &barAddress) const;
    QCoro::Task<> applyFirewallOnce();

    const AreaContext &m_context;
    const MaintenanceSeams m_seams;
    LoopHandle m_barFirewallTask;
    LoopHandle m_presenceTask;
    LoopHandle m_barCycleTask;
    WakeSignal m_presenceWake;
    WakeSignal m_pauses; // the bridge's waits; ended when the area goes
    QPointer<QProcess> m_presenceLog;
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
    OptionalTime m_lastPresenceAt;
    OptionalBool m_barScreenOn;
    QString m_barCycleStatus{QStringLiteral("Off.")};
    QString m_presenceStatus{QStringLiteral("Off.")};
};
