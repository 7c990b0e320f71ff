#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "core/Published.h"
#include "maintenance/SenseReader.h"

MaintenanceArea::MaintenanceArea(const AreaContext &context, const MaintenanceSeams &seams, Neighbours neighbours, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_seams(seams)
    , m_neighbours(std::move(neighbours))
    , m_senseReader(new SenseReader(context, this))
{
    if (context.announcements)
        connect(context.announcements, &AreaSignals::settingsArrived, this, &MaintenanceArea::followPresenceSetting);
}

MaintenanceArea::~MaintenanceArea()
{
    // The log reader goes with the area; its end is waited for here, not left to the
    // process object's own complaint.
    if (QProcess *tail = m_presenceLog.data(); tail && tail->parent() == this && tail->state() != QProcess::NotRunning) {
        tail->kill();
        tail->waitForFinished(1000);
    }
    // Firewall applications waiting for a run that will not come end now.
    for (const OneShot<bool> &waiter : std::exchange(m_firewallWaiting, {}))
        waiter.finish(false);
    for (const OneShot<bool> &waiter : std::exchange(m_refreshWaiting, {}))
        waiter.finish(false);
}

void MaintenanceArea::setAdbStatus(const AdbStatus &value) { Published::assign(this, m_adbStatus, value, &MaintenanceArea::adbStatusChanged); }
void MaintenanceArea::setAdbBusy(bool value) { Published::assign(this, m_adbBusy, value, &MaintenanceArea::adbBusyChanged); }
void MaintenanceArea::storeBarHome(const BarHomeStatus &value) { Published::assign(this, m_barHome, value, &MaintenanceArea::barHomeChanged); }
void MaintenanceArea::setBarHomeBusy(const OptionalText &value) { Published::assign(this, m_barHomeBusy, value, &MaintenanceArea::barHomeBusyChanged); }
void MaintenanceArea::setBarFirewallState(const BarFirewallState &value) { Published::assign(this, m_barFirewall, value, &MaintenanceArea::barFirewallChanged); }
void MaintenanceArea::setBarScreenOn(const OptionalBool &value) { Published::assign(this, m_barScreenOn, value, &MaintenanceArea::barScreenOnChanged); }
void MaintenanceArea::setBarCycleStatus(const QString &value) { Published::assign(this, m_barCycleStatus, value, &MaintenanceArea::barCycleStatusChanged); }
void MaintenanceArea::setPresenceStatus(const QString &value) { Published::assign(this, m_presenceStatus, value, &MaintenanceArea::presenceStatusChanged); }

void MaintenanceArea::stop()
{
    m_barFirewallTask.cancel();
    m_presenceTask.cancel();
    m_barCycleTask.cancel();
}
