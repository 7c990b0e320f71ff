#pragma once

#include "mainwindow/bindings/ModelBinding.h"
#include "publishing/pages/ControlsView.h"
#include "publishing/pages/DiveVezPageView.h"

// The publishing area's pages of the main window, bound to the model and the settings:
// the Quillmor page's editor and the controls page. The router's page factory builds them.
namespace PublishingPages {

DiveVezPageView::State diveVezPageState(const AppModel &model, const AppSettings &settings);
ControlsView::State controlsState(const AppModel &model, const AppSettings &settings);

PageView *makeDiveVezPage(const ModelBinding::PageSources &sources);
PageView *makeControlsPage(const ModelBinding::PageSources &sources);

} // namespace PublishingPages
