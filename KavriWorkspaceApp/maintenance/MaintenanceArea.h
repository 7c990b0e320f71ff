#pragma once

// The bar's upkeep: the debug bridge, the firewall, the home app, cycling apps on the
// bar's screen, presence from the sense cube, and the repairs of the launcher and the cube.
//
// Model members held here: adbStatus, adbBusy, barHome, barHomeBusy, barFirewall,
// barFirewallWanted, barFirewallTask, lastBarBootID, lastStaleModuleRestart, presenceTask,
// presenceLog, lastPresenceAt, presenceWake, barScreenOn, barCycleTask, barCycleStatus,
// presenceStatus.

#include "core/StateTypes.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"
#include "maintenance/AdbStatus.h"
#include "maintenance/BarFirewallState.h"
#include "maintenance/BarHomeStatus.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <qcoro/qcorotask.h>

class AppSettings;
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

    explicit MaintenanceArea(const AreaContext &context, QObject *parent = nullptr);
    ~MaintenanceArea() override;

    // ---- State

    const AdbStatus &adbStatus() const { return m_adbStatus; }
    bool adbBusy() const { return m_adbBusy; }
    const BarHomeStatus &barHome() const { return m_barHome; }
    const OptionalText &barHomeBusy() const { return m_barHomeBusy; }
    const BarFirewallState &barFirewall() const { return m_barFirewall; }
    bool barFirewallWanted() const { return m_barFirewallWanted; }
    const OptionalText &lastBarBootID() const { return m_lastBarBootID; }
    const OptionalTime &lastStaleModuleRestart() const { return m_lastStaleModuleRestart; }
    const OptionalTime &lastPresenceAt() const { return m_lastPresenceAt; }
    const OptionalBool &barScreenOn() const { return m_barScreenOn; }
    const QString &barCycleStatus() const { return m_barCycleStatus; }
    const QString &presenceStatus() const { return m_presenceStatus; }
    // The running reader of the bar's log that presence follows; null when none runs.
    QProcess *presenceLog() const { return m_presenceLog; }
    WakeSignal &presenceWake() { return m_presenceWake; }

    void setAdbStatus(const AdbStatus &value);
    void setAdbBusy(bool value);
    void setBarHome(const BarHomeStatus &value);
    void setBarHomeBusy(const OptionalText &value);
    void setBarFirewallState(const BarFirewallState &value);
    void setBarFirewallWanted(bool value) { m_barFirewallWanted = value; }
    void setLastBarBootID(const OptionalText &value) { m_lastBarBootID = value; }
    void setLastStaleModuleRestart(const OptionalTime &value) { m_lastStaleModuleRestart = value; }
    void setLastPresenceAt(const OptionalTime &value) { m_lastPresenceAt = value; }
    void setBarScreenOn(const OptionalBool &value);
    void setBarCycleStatus(const QString &value);
    void setPresenceStatus(const QString &value);
    void setPresenceLog(QProcess *process) { m_presenceLog = process; }

    // ---- Operations

    // Keeps the firewall on the bar wanted on or off.
    void setBarFirewall(bool on);
    // Work after the link to the bar is up.
    void afterBarConnected();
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
    // Reads the cube's and the bar's screen state again.
    void refreshDeviceState();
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

private:
    const AreaContext &m_context;
    LoopHandle m_barFirewallTask;
    LoopHandle m_presenceTask;
    LoopHandle m_barCycleTask;
    WakeSignal m_presenceWake;
    QPointer<QProcess> m_presenceLog;

    AdbStatus m_adbStatus;
    bool m_adbBusy{false};
    BarHomeStatus m_barHome;
    OptionalText m_barHomeBusy;
    BarFirewallState m_barFirewall;
    bool m_barFirewallWanted{false};
    OptionalText m_lastBarBootID;
    OptionalTime m_lastStaleModuleRestart;
    OptionalTime m_lastPresenceAt;
    OptionalBool m_barScreenOn;
    QString m_barCycleStatus{QStringLiteral("Off.")};
    QString m_presenceStatus{QStringLiteral("Off.")};
};
