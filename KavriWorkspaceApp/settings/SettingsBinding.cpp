/*
 * Connects settings panes to AppModel and AppSettings. Each bind function computes a state
 * snapshot, pushes it to the pane at once and again on each listed change signal, and routes the
 * pane's request signals to model or maintenance methods. panes returns the factory that builds
 * each tab's pane and binds it. The pane is the context of every connection, so the connections
 * end with the pane. The captured model and settings must outlive every pane.
 */
#include "settings/SettingsBinding.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "foundation/WireLog.h"
#include "maintenance/MaintenanceArea.h"
#include "settings/BarsSettingsPane.h"
#include "settings/DebugBridgeSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/LocationSettingsPane.h"
#include "settings/LocationSummaryRow.h"
#include "settings/PrivacySettingsPane.h"
#include "window/MainWindow.h"

namespace SettingsBinding {

namespace {
// Each paired bar takes the address the model reports, or its lastIp when the model has none. A
// bar is marked in use when its serial matches the selected serial.
BarsSettingsPane::State barsState(const AppModel &model)
{
    BarsSettingsPane::State state;
    for (const Store::PairedDiveVez &bar : model.paired()) {
        const bool inUse = model.selectedSerial() == bar.serialNo;
        state.bars << BarsSettingsPane::Bar{bar.serialNo, bar.name, model.address(bar.serialNo).value_or(bar.lastIp), inUse};
    }
    // The launcher version comes from a discovered entry with the selected serial and a non-empty
    // version; if several match, the last one wins.
    if (const std::optional<Store::PairedDiveVez> selected = model.selectedDiveVez()) {
        state.selectedName = selected->name;
        for (const DiveVez &found : model.discovered()) {
            if (found.serialNo == selected->serialNo && !found.version.isEmpty())
                state.launcher = found.version;
        }
    }
    for (const AttachedModule &module : model.modules())
        state.modules << module.prettyType();
    state.isWorking = model.isWorking();
    return state;
}

DebugBridgeSettingsPane::State debugBridgeState(const AppModel &model, const AppSettings &settings)
{
    const MaintenanceArea &maintenance = model.maintenance();
    return {maintenance.adbStatus(), maintenance.adbBusy(), maintenance.barFirewall(), settings.barFirewall()};
}
} // namespace

void bindBars(BarsSettingsPane &pane, AppModel &model)
{
    // Recomputes the whole state on every call rather than patching it.
    auto refresh = [&pane, &model] { pane.setState(barsState(model)); };
    for (auto change : {&AppModel::pairedChanged, &AppModel::selectedSerialChanged, &AppModel::discoveredChanged,
                        &AppModel::modulesChanged, &AppModel::isWorkingChanged})
        QObject::connect(&model, change, &pane, refresh);
    // Fills the pane at once instead of waiting for the first change.
    refresh();
    QObject::connect(&pane, &BarsSettingsPane::useRequested, &model, &AppModel::selectBar);
    // Adding a bar brings the main window forward and shows its connect view.
    QObject::connect(&pane, &BarsSettingsPane::addRequested, &model, [&model] {
        MainWindow::bringForward();
        model.setShowingConnect(true);
    });
    // Forgets the bar selected at the moment of confirming. If none is selected, nothing happens.
    QObject::connect(&pane, &BarsSettingsPane::forgetConfirmed, &model, [&model] {
        if (const std::optional<Store::PairedDiveVez> selected = model.selectedDiveVez())
            model.unpair(*selected);
    });
    QObject::connect(&pane, &BarsSettingsPane::findModulesRequested, &model, &AppModel::refreshModules);
}

void bindDebugBridge(DebugBridgeSettingsPane &pane, AppModel &model, AppSettings &settings)
{
    MaintenanceArea &maintenance = model.maintenance();
    auto refresh = [&pane, &model, &settings] { pane.setState(debugBridgeState(model, settings)); };
    for (auto change : {&MaintenanceArea::adbStatusChanged, &MaintenanceArea::adbBusyChanged, &MaintenanceArea::barFirewallChanged})
        QObject::connect(&maintenance, change, &pane, refresh);
    // The state includes the stored firewall wish as well, so a change to the settings redraws
    // too.
    QObject::connect(&settings, &AppSettings::barFirewallChanged, &pane, refresh);
    refresh();
    QObject::connect(&pane, &DebugBridgeSettingsPane::checkRequested, &maintenance, &MaintenanceArea::checkAdb);
    QObject::connect(&pane, &DebugBridgeSettingsPane::keepOnRequested, &maintenance, &MaintenanceArea::makeWifiAdbPersistent);
    QObject::connect(&pane, &DebugBridgeSettingsPane::overUsbRequested, &maintenance, &MaintenanceArea::enableWifiAdbOverUSB);
    QObject::connect(&pane, &DebugBridgeSettingsPane::firewallFlipped, &maintenance, [&settings, &maintenance](bool on) {
        // The setter rewrites the settings file: the wish is on disk before the model acts.
        settings.setBarFirewall(on);
        maintenance.setBarFirewall(on);
    });
}

// Both hooks capture the model by reference, so the model must outlive the section that holds
// them.
PrivacySettingsSection::Activity activity(AppModel &model)
{
    return {[&model] { return model.log().isEmpty(); }, [&model] { model.clearLog(); }};
}

void bindPrivacy(PrivacySettingsSection &section, AppModel &model)
{
    // Calls refresh, not reload, because a change to the activity list does not alter the log
    // file's size.
    QObject::connect(&model, &AppModel::logChanged, &section, &PrivacySettingsSection::refresh);
}

void bindLocationSummary(LocationSummaryRow &row, AppSettings &settings)
{
    // manual is true only in manual mode. The three strings are passed exactly as stored.
    const auto update = [&row, &settings] {
        row.setLocation({settings.locationMode() == AppSettings::LocationMode::manual, settings.manualCity(),
                         settings.manualLat(), settings.manualLon()});
    };
    for (auto changed : {&AppSettings::locationModeChanged, &AppSettings::manualCityChanged, &AppSettings::manualLatChanged,
                         &AppSettings::manualLonChanged})
        QObject::connect(&settings, changed, &row, update);
    update();
}

// The General and Location panes get no binding here; the Location pane connects itself to the
// settings. Any tab value outside the listed cases falls through to a General pane.
SettingsWindowView::PaneMaker panes(AppModel &model, AppSettings &settings)
{
    return [&model, &settings](SettingsTab tab) -> SettingsPane * {
        switch (tab) {
        case SettingsTab::general:
            return new GeneralSettingsPane;
        case SettingsTab::location:
            return new LocationSettingsPane(settings);
        case SettingsTab::bars: {
            auto *pane = new BarsSettingsPane;
            bindBars(*pane, model);
            return pane;
        }
        case SettingsTab::debugBridge: {
            auto *pane = new DebugBridgeSettingsPane;
            bindDebugBridge(*pane, model, settings);
            return pane;
        }
        case SettingsTab::privacy: {
            // Uses the shared log, which outlives any one pane.
            auto *pane = new PrivacySettingsPane(WireLog::shared(), activity(model));
            bindPrivacy(*pane->section(), model);
            return pane;
        }
        }
        return new GeneralSettingsPane;
    };
}

} // namespace SettingsBinding
