// Setting up the debug bridge: the status check, the switch of a bar on USB to the network,
// and keeping the network bridge on over reboots. One busy flag keeps them apart.
#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/shared/AdbBridge.h"
#include "foundation/Timing.h"

#include <QPointer>

std::optional<QString> MaintenanceArea::findAdb() const
{
    return AdbBridge::find(m_seams.adbCandidates);
}

std::optional<QString> MaintenanceArea::selectedAddress() const
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    return bar ? m_context.address(bar->serialNo) : std::nullopt;
}

std::optional<AdbBridge> MaintenanceArea::adbForBar() const
{
    const std::optional<QString> tool = findAdb();
    if (!tool)
        return std::nullopt;
    const std::optional<QString> address = selectedAddress();
    if (!address)
        return std::nullopt;
    return AdbBridge{*tool, *address};
}

void MaintenanceArea::checkAdb()
{
    if (m_adbBusy)
        return;
    setAdbBusy(true);
    [](QPointer<MaintenanceArea> self) -> QCoro::Task<> {
        AdbStatus record;
        record.adbPath = self->findAdb();
        record.checkedAt = Timing::now();
        const auto finish = [&self, &record] {
            self->setAdbStatus(record);
            self->setAdbBusy(false);
        };
        if (!record.adbPath) {
            record.message = AdbBridge::missingToolText();
            finish();
            co_return;
        }
        auto listing = AdbBridge::usbSerials(*record.adbPath);
        record.usbSerials = co_await std::move(listing);
        if (!self)
            co_return;
        const std::optional<QString> address = self->selectedAddress();
        if (!address) {
            record.message = QStringLiteral("No DiveVez selected.");
            finish();
            co_return;
        }
        const AdbBridge bridge{*record.adbPath, *address};
        auto connecting = bridge.connect();
        record.wifi = co_await std::move(connecting);
        if (!self)
            co_return;
        if (*record.wifi) {
            auto asking = bridge.state();
            record.unauthorized = (co_await std::move(asking)).contains(u"unauthorized");
            if (!self)
                co_return;
            if (!record.unauthorized) {
                auto checking = bridge.isPersistent();
                record.persistent = co_await std::move(checking);
                if (!self)
                    co_return;
            }
        }
        finish();
    }(this);
}

void MaintenanceArea::enableWifiAdbOverUSB()
{
    if (m_adbBusy)
        return;
    const std::optional<QString> tool = findAdb();
    if (!tool)
        return;
    if (m_adbStatus.usbSerials.isEmpty()) {
        m_context.say(QStringLiteral("Plug the bar into this computer over USB first (and accept the debugging prompt on the bar)."));
        return;
    }
    setAdbBusy(true);
    [](QPointer<MaintenanceArea> self, AdbBridge usb, QString serial) -> QCoro::Task<> {
        auto switching = usb.tcpip(serial);
        const QString output = co_await std::move(switching);
        if (!self)
            co_return;
        if (!output.contains(u"restarting in TCP mode")) {
            self->m_context.say(QStringLiteral("adb tcpip failed: ") + output.trimmed());
            self->setAdbBusy(false);
            co_return;
        }
        self->m_context.say(QStringLiteral("WiFi ADB is on until the bar's next reboot. Connecting…"));
        auto pausing = self->m_pauses.sleep(usbSwitchPauseSeconds);
        co_await std::move(pausing);
        if (!self)
            co_return;
        self->setAdbBusy(false);
        self->checkAdb();
    }(this, AdbBridge{*tool, {}}, m_adbStatus.usbSerials.first());
}

void MaintenanceArea::makeWifiAdbPersistent()
{
    if (m_adbBusy)
        return;
    const std::optional<AdbBridge> bridge = adbForBar();
    if (!bridge)
        return;
    setAdbBusy(true);
    [](QPointer<MaintenanceArea> self, AdbBridge bridge) -> QCoro::Task<> {
        auto connecting = bridge.connect();
        const bool connected = co_await std::move(connecting);
        if (!self)
            co_return;
        if (!connected) {
            self->m_context.say(
                QStringLiteral("The bar does not accept the debug bridge. Turn on WiFi ADB in the bar's Developer options first."));
            self->setAdbBusy(false);
            co_return;
        }
        auto porting = bridge.shell(QStringLiteral("setprop persist.adb.tcp.port 5555"));
        co_await std::move(porting);
        auto enabling = bridge.shell(QStringLiteral("settings put global adb_enabled 1"));
        co_await std::move(enabling);
        if (!self)
            co_return;
        auto pausing = self->m_pauses.sleep(persistPauseSeconds);
        co_await std::move(pausing);
        auto reconnecting = bridge.connect();
        co_await std::move(reconnecting);
        auto checking = bridge.isPersistent();
        const bool persistent = co_await std::move(checking);
        if (!self)
            co_return;
        if (persistent) {
            self->m_context.say(QStringLiteral("The debug bridge now stays on after a reboot."));
            AdbStatus status = self->m_adbStatus;
            status.persistent = true;
            self->setAdbStatus(status);
            status.wifi = true;
            self->setAdbStatus(status);
        } else {
            self->m_context.say(QStringLiteral("The bar did not accept the settings (persist.adb.tcp.port 5555 and USB debugging on)."));
        }
        self->setAdbBusy(false);
    }(this, *bridge);
}
