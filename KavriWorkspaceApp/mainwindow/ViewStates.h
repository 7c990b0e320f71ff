#pragma once

#include "mainwindow/ActivityList.h"
#include "mainwindow/BarChooser.h"
#include "mainwindow/CertificateMismatchBanner.h"
#include "mainwindow/ConnectView.h"
#include "mainwindow/ConnectionBadge.h"
#include "mainwindow/ConnectionText.h"
#include "mainwindow/DetailRouter.h"
#include "mainwindow/PairingSheet.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/StatusStrip.h"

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
