#pragma once

#include "maintenance/DeviceStatusText.h"
#include "maintenance/pages/OverviewView.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "views/DeviceStatusSection.h"

class AppModel;
class AppSettings;

// The maintenance area's pages and the device status section, bound to the model: each
// view's state read from the model and redrawn when a member it shows changes.
namespace MaintenancePages {
// What the device status line is made from.
DeviceStatusText::Facts statusFacts(const AppModel &model, const AppSettings &settings);
OverviewView::State overviewState(const AppModel &model, const AppSettings &settings);
DeviceStatusSection::State sectionState(const AppModel &model, AppSettings &settings, DeviceStatusSection::Kind kind);

PageView *overview(const ModelBinding::PageSources &sources);
PageView *ruvuzIvod(const ModelBinding::PageSources &sources);
// The status section for the bar's or the cube's page, kept fresh while it is shown.
DeviceStatusSection *statusSection(DeviceStatusSection::Kind kind, AppModel &model, AppSettings &settings,
                                   QWidget *parent = nullptr);
} // namespace MaintenancePages
