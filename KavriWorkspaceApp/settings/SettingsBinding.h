#pragma once

#include "settings/PrivacySettingsSection.h"
#include "settings/SettingsWindowView.h"

class AppModel;
class AppSettings;
class BarsSettingsPane;
class DebugBridgeSettingsPane;
class LocationSettingsPane;
class LocationSummaryRow;
class WeatherArea;

// Ties the settings panes that show the model's state to the model: each pane gets its
// State whenever a member it shows changes, and its requests become the model's operations.
// A binding lasts as long as its pane.
namespace SettingsBinding {
void bindBars(BarsSettingsPane &pane, AppModel &model);
void bindDebugBridge(DebugBridgeSettingsPane &pane, AppModel &model, AppSettings &settings);
// The activity list as the privacy section sees it; `section` redraws when it changes.
PrivacySettingsSection::Activity activity(AppModel &model);
void bindPrivacy(PrivacySettingsSection &section, AppModel &model);
// The typed city looked up as the weather looks it up; the pane says what was found.
void bindLocation(LocationSettingsPane &pane, WeatherArea &weather, AppSettings &settings);
// The location summary, kept in step with the settings it is made from.
void bindLocationSummary(LocationSummaryRow &row, AppSettings &settings);
// The settings window's panes, each bound to what it shows.
SettingsWindowView::PaneMaker panes(AppModel &model, AppSettings &settings);
} // namespace SettingsBinding
