#pragma once

#include "core/NavItem.h"
#include "mainwindow/ContentView.h"
#include "protocol/AttachedModule.h"

#include <QString>

#include <optional>

class ActivityInspectorHost;
class AppModel;
class AppSettings;
class CertificateMismatchBanner;
class ConnectView;
class ConnectionBadge;
class NoticeBanner;
class DetailRouter;
class PageView;
class QObject;
class SidebarView;
class StatusStrip;
struct PaneContext;

// Ties the views of the main window to the model: each view reads its state from the model
// (ViewStates), is redrawn when a member it shows changes, and turns its requests into the
// model's operations. A binding lasts as long as its view.
namespace ModelBinding {

// A main window over the model and the settings: its title and Activity toggle follow the
// model, its parts are bound here, it keeps its size in the user defaults.
ContentView::Binding mainWindow(AppModel &model, AppSettings &settings);
void bindSidebar(SidebarView &sidebar, AppModel &model);
void bindRouter(DetailRouter &router, AppModel &model);
void bindConnectView(ConnectView &view, AppModel &model);
void bindBadge(ConnectionBadge &badge, AppModel &model);
void bindActivity(ActivityInspectorHost &host, AppModel &model);
void bindStatusStrip(StatusStrip &strip, AppModel &model);
void bindCertificateMismatch(CertificateMismatchBanner &banner, AppModel &model);
void bindNotices(NoticeBanner &banner, AppModel &model);

// ---- The pages of the detail pane (ModelBindingPages.cpp)

// What a page is made from. The maker binds the page's view to the model and settings; the
// view itself never sees them.
struct PageSources {
    NavItem page;
    AppModel &model;
    AppSettings &settings;
    // The module that opened a module page; none for other pages.
    std::optional<AttachedModule> module;
};
using PageMaker = PageView *(*)(const PageSources &sources);

// The maker of `page`'s view; a page not built yet gets the placeholder's.
PageMaker pageMaker(NavItem page);
// Lets the router build every page through its maker.
void bindPages(DetailRouter &router, AppModel &model, AppSettings &settings);

// ---- The companion pages' settings panes (ModelBindingPanes.cpp)

// What the settings pane of page `pageId` is given: the settings, the hub's secrets and the
// page's feed, and the rows the windows lend it. Lives as long as the model and settings.
PaneContext paneContext(AppModel &model, AppSettings &settings, const QString &pageId);
} // namespace ModelBinding
