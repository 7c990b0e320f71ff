#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/Published.h"

MaintenanceArea::MaintenanceArea(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

MaintenanceArea::~MaintenanceArea() = default;

void MaintenanceArea::setAdbStatus(const AdbStatus &value) { Published::assign(this, m_adbStatus, value, &MaintenanceArea::adbStatusChanged); }
void MaintenanceArea::setAdbBusy(bool value) { Published::assign(this, m_adbBusy, value, &MaintenanceArea::adbBusyChanged); }
void MaintenanceArea::setBarHome(const BarHomeStatus &value) { Published::assign(this, m_barHome, value, &MaintenanceArea::barHomeChanged); }
void MaintenanceArea::setBarHomeBusy(const OptionalText &value) { Published::assign(this, m_barHomeBusy, value, &MaintenanceArea::barHomeBusyChanged); }
void MaintenanceArea::setBarFirewallState(const BarFirewallState &value) { Published::assign(this, m_barFirewall, value, &MaintenanceArea::barFirewallChanged); }
void MaintenanceArea::setBarScreenOn(const OptionalBool &value) { Published::assign(this, m_barScreenOn, value, &MaintenanceArea::barScreenOnChanged); }
void MaintenanceArea::setBarCycleStatus(const QString &value) { Published::assign(this, m_barCycleStatus, value, &MaintenanceArea::barCycleStatusChanged); }
void MaintenanceArea::setPresenceStatus(const QString &value) { Published::assign(this, m_presenceStatus, value, &MaintenanceArea::presenceStatusChanged); }

void MaintenanceArea::setBarFirewall(bool on)
{
    setBarFirewallWanted(on);
}

void MaintenanceArea::afterBarConnected()
{
}

void MaintenanceArea::startPresence(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void MaintenanceArea::stopPresence(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void MaintenanceArea::startBarCycle(AppSettings *settings)
{
    Q_UNUSED(settings)
}

QCoro::Task<bool> MaintenanceArea::restartBarLauncher(QString reason)
{
    Q_UNUSED(reason)
    co_return false;
}

QCoro::Task<bool> MaintenanceArea::recoverStaleCubeModule()
{
    co_return false;
}

void MaintenanceArea::refreshDeviceState()
{
}

void MaintenanceArea::setCubeScreen(bool on, const QString &cubeSerial)
{
    Q_UNUSED(on)
    Q_UNUSED(cubeSerial)
}

void MaintenanceArea::restartCube(const QString &cubeSerial)
{
    Q_UNUSED(cubeSerial)
}

void MaintenanceArea::stop()
{
    m_barFirewallTask.cancel();
    m_presenceTask.cancel();
    m_barCycleTask.cancel();
}
