#pragma once

#include "mainwindow/StatusStrip.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/connect/BarChooser.h"
#include "mainwindow/connect/CertificateMismatchBanner.h"
#include "mainwindow/connect/ConnectView.h"
#include "mainwindow/connect/ConnectionBadge.h"
#include "mainwindow/connect/PairingSheet.h"
#include "mainwindow/sidebar/ActivityList.h"
#include "mainwindow/sidebar/SidebarView.h"
#include "views/labels/ConnectionText.h"

class AppModel;

// What each view of the main window shows, read from the model at the moment of asking.
// The views never see the model itself; these are their sources.
namespace ViewStates {
ConnectionText::State connection(const AppModel &model);
// Where the selected bar is reached: the model's address for it, else its stored address;
// empty while no bar is selected.
QString selectedAddress(const AppModel &model);
BarChooser::State chooser(const AppModel &model);
SidebarView::State sidebar(const AppModel &model);
DetailRouter::State router(const AppModel &model);
ConnectView::State connect(const AppModel &model);
ConnectionBadge::State badge(const AppModel &model);
// `wireLogOn`: whether the diagnostic log keeps activity now.
ActivityList::State activity(const AppModel &model, bool wireLogOn);
PairingSheet::State pairing(const AppModel &model);
StatusStrip::State statusStrip(const AppModel &model);
CertificateMismatchBanner::State certificateMismatch(const AppModel &model);
} // namespace ViewStates
