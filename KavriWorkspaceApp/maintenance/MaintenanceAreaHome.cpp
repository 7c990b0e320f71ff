// The bar's home app: which home the bar opens, installing our companion home app, and
// switching between it and the vendor's launcher. One busy text keeps the three apart.
#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/shared/AdbOutput.h"
#include "foundation/Timing.h"
#include "vendor/VendorRelease.h"

#include <QPointer>

namespace {

// The version said after an install: the one the build carries.
const QString homeAppBuiltVersion = QStringLiteral("1.7");

} // namespace

QString MaintenanceArea::quillmorHomePackage()
{
    return QStringLiteral("nl.tavelmoor.quillmor.home");
}

QString MaintenanceArea::quillmorHomeComponent()
{
    return quillmorHomePackage() + QStringLiteral("/.HomeActivity");
}

QString MaintenanceArea::vendorHomeComponent()
{
    static const QString component = VendorRelease::launcherPackage + QStringLiteral("/.ui.activity.MainActivity");
    return component;
}

QCoro::Task<std::optional<AdbBridge>> MaintenanceArea::homeBridge()
{
    QPointer<MaintenanceArea> self(this);
    const auto fail = [&self](const QString &message) {
        BarHomeStatus status = self->m_barHome;
        status.message = message;
        self->storeBarHome(status);
    };
    const std::optional<QString> tool = findAdb();
    if (!tool) {
        fail(AdbBridge::missingToolText());
        co_return std::nullopt;
    }
    const std::optional<QString> address = selectedAddress();
    if (!address) {
        fail(QStringLiteral("No DiveVez selected."));
        co_return std::nullopt;
    }
    const AdbBridge bridge{*tool, *address};
    auto connecting = bridge.connect();
    const bool connected = co_await std::move(connecting);
    if (!self)
        co_return std::nullopt;
    if (!connected) {
        fail(QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge."));
        co_return std::nullopt;
    }
    co_return bridge;
}

QCoro::Task<std::optional<AdbBridge>> MaintenanceArea::homeBridgeOrIdle()
{
    QPointer<MaintenanceArea> self(this);
    auto bridging = homeBridge();
    std::optional<AdbBridge> bridge = co_await std::move(bridging);
    if (self && !bridge)
        setBarHomeBusy(std::nullopt);
    co_return bridge;
}

void MaintenanceArea::checkBarHome()
{
    if (m_barHomeBusy)
        return;
    setBarHomeBusy(QStringLiteral("Checking…"));
    [](QPointer<MaintenanceArea> self) -> QCoro::Task<> {
        BarHomeStatus record;
        record.checkedAt = Timing::now();
        auto bridging = self->homeBridge();
        const std::optional<AdbBridge> bridge = co_await std::move(bridging);
        if (!self)
            co_return;
        if (bridge) {
            auto reading = bridge->packageVersion(quillmorHomePackage());
            record.installed = co_await std::move(reading);
            auto resolving = bridge->currentHome();
            record.current = co_await std::move(resolving);
            if (!self)
                co_return;
            if (!record.current)
                record.message = QStringLiteral("The bar did not say which app is its home screen.");
        } else {
            record.message = self->m_barHome.message;
        }
        self->storeBarHome(record);
        self->setBarHomeBusy(std::nullopt);
    }(this);
}

void MaintenanceArea::installBarHome()
{
    if (m_barHomeBusy)
        return;
    const std::optional<QString> apk = m_neighbours.bundledAPK ? m_neighbours.bundledAPK(QStringLiteral("QuillmorHome")) : std::nullopt;
    if (!apk) {
        BarHomeStatus status = m_barHome;
        status.message = QStringLiteral("No QuillmorHome.apk in this build.");
        storeBarHome(status);
        return;
    }
    setBarHomeBusy(QStringLiteral("Installing Quillmor Home…"));
    [](QPointer<MaintenanceArea> self, QString apk) -> QCoro::Task<> {
        auto bridging = self->homeBridgeOrIdle();
        const std::optional<AdbBridge> bridge = co_await std::move(bridging);
        if (!self || !bridge)
            co_return;
        auto installing = bridge->install(apk, AdbBridge::installAppSeconds);
        const QString output = co_await std::move(installing);
        if (!self)
            co_return;
        if (output.contains(u"Success")) {
            auto reading = bridge->packageVersion(quillmorHomePackage());
            const std::optional<NamedVersion> installed = co_await std::move(reading);
            auto resolving = bridge->currentHome();
            const std::optional<QString> current = co_await std::move(resolving);
            if (!self)
                co_return;
            BarHomeStatus status = self->m_barHome;
            status.installed = installed;
            status.current = current;
            status.message.reset();
            self->storeBarHome(status);
            // The new home app gets the configuration now, not at the next regular push.
            Q_EMIT self->configPushWanted();
            self->m_context.say(QStringLiteral("Quillmor Home ") + homeAppBuiltVersion
                                + QStringLiteral(" is on the bar. Press Use Quillmor Home to make it the bar's home screen."));
        } else {
            const QString sentence = QStringLiteral("Install failed: ") + AdbOutput::quoted(output);
            BarHomeStatus status = self->m_barHome;
            status.message = sentence;
            self->storeBarHome(status);
            self->m_context.say(sentence);
        }
        self->setBarHomeBusy(std::nullopt);
    }(this, *apk);
}

void MaintenanceArea::setBarHome(bool quillmor)
{
    if (m_barHomeBusy)
        return;
    const QString target = quillmor ? quillmorHomeComponent() : vendorHomeComponent();
    setBarHomeBusy(quillmor ? QStringLiteral("Switching to Quillmor Home…") : QStringLiteral("Switching to the bar's own home…"));
    [](QPointer<MaintenanceArea> self, QString target, bool quillmor) -> QCoro::Task<> {
        auto bridging = self->homeBridgeOrIdle();
        const std::optional<AdbBridge> bridge = co_await std::move(bridging);
        if (!self || !bridge)
            co_return;
        auto setting = bridge->setHome(target);
        const bool taken = co_await std::move(setting);
        auto resolving = bridge->currentHome();
        const std::optional<QString> current = co_await std::move(resolving);
        if (!self)
            co_return;
        BarHomeStatus status = self->m_barHome;
        status.current = current;
        const QString expected = (quillmor ? quillmorHomePackage() : VendorRelease::launcherPackage) + u'/';
        QString sentence;
        if (taken && current && current->startsWith(expected)) {
            status.message.reset();
            sentence = quillmor ? QStringLiteral("The bar now opens Quillmor Home. Its own launcher keeps running underneath.")
                                : QStringLiteral("The bar is back on its own home screen.");
        } else {
            sentence = QStringLiteral("The bar did not switch its home screen (cmd package set-home-activity).");
            status.message = sentence;
        }
        self->storeBarHome(status);
        self->m_context.say(sentence);
        self->setBarHomeBusy(std::nullopt);
    }(this, target, quillmor);
}
