// The bar firewall and the watch after every connection of the link: the rules on the bar
// go when it restarts, so they are applied again, and a restarted bar's cube is woken.
#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/shared/AdbBridge.h"
#include "foundation/WireLog.h"
#include "server/LocalIP.h"

#include <QPointer>

namespace {

void logHardening(const QString &text)
{
    WireLog::shared().event(QStringLiteral("hardening: ") + text);
}

const QString kRefused = QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge.");

} // namespace

std::optional<QString> MaintenanceArea::localAddressToward(const QString &barAddress) const
{
    return m_seams.localAddress ? m_seams.localAddress(barAddress) : LocalIP::address(barAddress);
}

std::optional<QString> MaintenanceArea::lastBarBootID(const QString &serial) const
{
    const auto found = m_lastBarBootIDs.constFind(serial);
    return found == m_lastBarBootIDs.cend() ? std::nullopt : std::optional<QString>(*found);
}

void MaintenanceArea::setBarFirewall(bool on)
{
    setBarFirewallWanted(on);
    applyBarFirewall(); // not awaited: the loop below does not wait for it
    m_barFirewallTask.cancel();
    if (!on)
        return;
    const double interval = m_seams.firewallReapplySeconds > 0 ? m_seams.firewallReapplySeconds : firewallReapplySeconds;
    [](QPointer<MaintenanceArea> self, CancelToken token, double interval) -> QCoro::Task<> {
        while (self && !token.isCancelled()) {
            auto pausing = self->m_pauses.sleep(interval, token);
            co_await std::move(pausing);
            if (!self || token.isCancelled())
                co_return;
            // While the link is down the bar may be restarting; the watch after the next
            // connection applies the rules then.
            if (!self->m_barFirewallWanted || !self->m_context.linkConnected())
                continue;
            auto applying = self->applyBarFirewall();
            co_await std::move(applying);
        }
    }(this, m_barFirewallTask.restart(), interval);
}

QCoro::Task<> MaintenanceArea::applyBarFirewall()
{
    QPointer<MaintenanceArea> self(this);
    if (m_firewallRunning) {
        // One more run after the current one serves every request made meanwhile.
        const OneShot<bool> done;
        m_firewallWaiting.append(done);
        co_await done;
        co_return;
    }
    m_firewallRunning = true;
    QList<OneShot<bool>> served;
    do {
        auto applying = self->applyFirewallOnce();
        co_await std::move(applying);
        if (!self) {
            for (const OneShot<bool> &waiter : served)
                waiter.finish(false);
            co_return;
        }
        for (const OneShot<bool> &waiter : served)
            waiter.finish(true);
        served = std::exchange(self->m_firewallWaiting, {});
    } while (!served.isEmpty());
    self->m_firewallRunning = false;
}

QCoro::Task<> MaintenanceArea::applyFirewallOnce()
{
    QPointer<MaintenanceArea> self(this);
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<AdbBridge> adb = adbForBar();
    if (!bar || !adb) {
        setBarFirewallState(BarFirewallState::unknown());
        co_return;
    }
    const QString serial = bar->serialNo;
    auto connecting = adb->connect();
    const bool connected = co_await std::move(connecting);
    if (!self)
        co_return;
    if (!connected) {
        // The chain lets only the address it allows open connections: once this computer's
        // address has changed, the bridge is shut out until the bar restarts.
        const std::optional<QString> here = m_barFirewallWanted ? localAddressToward(adb->ip) : std::nullopt;
        const auto allowed = m_lastFirewallAllowing.constFind(serial);
        if (here && allowed != m_lastFirewallAllowing.cend() && *allowed != *here) {
            setBarFirewallState(BarFirewallState::failed(
                QStringLiteral("The bar's firewall still admits only %1 and this computer is now %2. "
                               "Restart the bar to clear it; Quillmor then sets it up again.")
                    .arg(*allowed, *here)));
        } else {
            setBarFirewallState(BarFirewallState::failed(kRefused));
        }
        co_return;
    }
    if (m_barFirewallWanted) {
        const std::optional<QString> freshAddress = selectedAddress();
        const std::optional<QString> here = freshAddress ? localAddressToward(*freshAddress) : std::nullopt;
        if (!here) {
            setBarFirewallState(BarFirewallState::failed(QStringLiteral("This computer's address on the bar's network is not known.")));
            co_return;
        }
        auto reading = adb->firewallAllowing();
        const std::optional<QString> allowing = co_await std::move(reading);
        if (!self)
            co_return;
        if (allowing != here) {
            auto writing = adb->enableFirewall(*here);
            const bool sent = co_await std::move(writing);
            if (!self)
                co_return;
            logHardening(sent ? QStringLiteral("bar firewall on, allowing ") + *here
                              : QStringLiteral("not an IPv4 address, nothing sent"));
        }
    } else {
        auto reading = adb->firewallAllowing();
        const std::optional<QString> allowing = co_await std::move(reading);
        if (!self)
            co_return;
        if (allowing) {
            auto removing = adb->removeFirewall();
            co_await std::move(removing);
            if (!self)
                co_return;
            logHardening(QStringLiteral("bar firewall off"));
        }
    }
    auto readingBack = adb->firewallAllowing();
    const std::optional<QString> readBack = co_await std::move(readingBack);
    if (!self)
        co_return;
    if (readBack) {
        m_lastFirewallAllowing.insert(serial, *readBack);
        setBarFirewallState(BarFirewallState::on(*readBack));
    } else {
        m_lastFirewallAllowing.remove(serial);
        setBarFirewallState(BarFirewallState::off());
    }
    if (!m_barFirewallWanted)
        co_return;
    const std::optional<QString> address = selectedAddress();
    const std::optional<QString> here = address ? localAddressToward(*address) : std::nullopt;
    if (here && m_barFirewall == BarFirewallState::on(*here))
        co_return;
    setBarFirewallState(BarFirewallState::failed(QStringLiteral("The bar did not accept the firewall rules.")));
}

void MaintenanceArea::afterBarConnected()
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<AdbBridge> adb = adbForBar();
    if (!bar || !adb)
        return;
    [](QPointer<MaintenanceArea> self, AdbBridge adb, QString serial) -> QCoro::Task<> {
        auto connecting = adb.connect();
        const bool connected = co_await std::move(connecting);
        if (!self || !connected)
            co_return;
        auto reading = adb.shell(QStringLiteral("cat /proc/sys/kernel/random/boot_id"));
        const QString bootID = (co_await std::move(reading)).trimmed();
        if (!self)
            co_return;
        // Kept per bar: the first connection to another bar is no restart of it.
        const std::optional<QString> before = self->lastBarBootID(serial);
        const bool restarted = before && !bootID.isEmpty() && *before != bootID;
        if (!bootID.isEmpty())
            self->m_lastBarBootIDs.insert(serial, bootID);

        for (int read = 0; read < bootReads; ++read) {
            auto asking = adb.shell(QStringLiteral("getprop sys.boot_completed"));
            const QString completed = (co_await std::move(asking)).trimmed();
            if (!self)
                co_return;
            if (completed == u"1")
                break;
            auto pausing = self->m_pauses.sleep(bootReadPauseSeconds);
            co_await std::move(pausing);
            if (!self)
                co_return;
        }
        if (self->m_barFirewallWanted) {
            auto applying = self->applyBarFirewall();
            co_await std::move(applying);
            if (!self)
                co_return;
        }
        if (!restarted)
            co_return;
        const std::optional<QString> cube = self->m_context.cubeSerial();
        if (!cube)
            co_return;
        logHardening(QStringLiteral("the bar restarted; waking the DezeRude's screen"));
        auto pausing = self->m_pauses.sleep(cubeWakeDelaySeconds);
        co_await std::move(pausing);
        if (!self)
            co_return;
        if (self->m_context.selectedSession())
            Q_EMIT self->cubeDisplayRecoveryWanted(*cube);
    }(this, *adb, bar->serialNo);
}
