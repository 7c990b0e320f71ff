#pragma once

#include "mainwindow/bindings/ModelBinding.h"
#include "software/pages/AppsView.h"
#include "software/pages/BarSystemView.h"
#include "software/pages/ScreensaversView.h"

class AppModel;
class AppSettings;

// The software area's pages of the main window (Apps, System, Screensavers), bound to the
// model and the settings: each page's state read from them and read again, once per pass
// of the event loop, when a member it shows changes. The router's page factory builds them.
namespace SoftwarePages {

AppsView::State appsState(const AppModel &model, const AppSettings &settings);
PageView *makeApps(const ModelBinding::PageSources &sources);

BarSystemView::State barSystemState(const AppModel &model, AppSettings &settings);
PageView *makeBarSystem(const ModelBinding::PageSources &sources);

ScreensaversView::State screensaversState(const AppModel &model);
PageView *makeScreensavers(const ModelBinding::PageSources &sources);

} // namespace SoftwarePages
