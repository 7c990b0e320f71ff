#include "mainwindow/bindings/ModelBinding.h"

#include "core/AppModel.h"
#include "foundation/WireLog.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/NoticeBanner.h"
#include "mainwindow/SheetPresenter.h"
#include "mainwindow/StatusStrip.h"
#include "mainwindow/ViewStates.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/connect/CertificateMismatchBanner.h"
#include "mainwindow/connect/ConnectView.h"
#include "mainwindow/connect/ConnectionBadge.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/sidebar/SidebarView.h"

#include <QSettings>
#include "views/RefreshOn.h"

namespace ModelBinding {

ContentView::Binding mainWindow(AppModel &model, AppSettings &settings)
{
    ContentView::Binding binding;
    binding.source = [&model] { return ContentView::State{model.nav(), model.showActivity()}; };
    binding.actions.bindParts = [&model, &settings](ContentView &window) {
        MainWindowLayout &layout = *window.content();
        bindSidebar(*layout.sidebar(), model);
        bindPages(*layout.router(), model, settings);
        bindRouter(*layout.router(), model);
        bindActivity(*layout.inspector(), model);
        bindBadge(*window.badge(), model);
        bindStatusStrip(*window.statusStrip(), model);
        bindCertificateMismatch(*window.certificateMismatch(), model);
        bindNotices(*window.notices(), model);
    };
    binding.actions.makeSheets = [&model](QWidget *window) { return new SheetPresenter(model, window); };
    binding.actions.defaults = &model.defaults();
    // The model and settings live as long as the application; each new window shows them.
    binding.actions.openWindow = [&model, &settings] {
        auto *window = new ContentView(mainWindow(model, settings));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    };
    binding.follow = [&model](QObject *context, const std::function<void()> &again) {
        refreshOn(model, context, {&AppModel::navChanged, &AppModel::showActivityChanged}, again);
    };
    return binding;
}

void bindSidebar(SidebarView &sidebar, AppModel &model)
{
    sidebar.setSource([&model] { return ViewStates::sidebar(model); });
    // The chooser's tooltip names the address, which discovery can change.
    refreshOn(model, &sidebar,
              {&AppModel::navChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged,
               &AppModel::modulesChanged, &AppModel::isWorkingChanged, &AppModel::linkChanged,
               &AppModel::discoveredChanged},
              [&sidebar] { sidebar.refresh(); });
    QObject::connect(&sidebar, &SidebarView::navChosen, &model, &AppModel::setNav);
    QObject::connect(&sidebar, &SidebarView::barChosen, &model, &AppModel::selectBar);
    QObject::connect(&sidebar, &SidebarView::findModulesRequested, &model, &AppModel::refreshModules);
}

void bindRouter(DetailRouter &router, AppModel &model)
{
    router.setConnectFactory([&model] {
        auto *view = new ConnectView(false);
        bindConnectView(*view, model);
        return view;
    });
    router.setSource([&model] { return ViewStates::router(model); });
    refreshOn(model, &router,
              {&AppModel::navChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged,
               &AppModel::modulesChanged, &AppModel::isWorkingChanged},
              [&router] { router.refresh(); });
    QObject::connect(&router, &DetailRouter::findModulesRequested, &model, &AppModel::refreshModules);
}

void bindConnectView(ConnectView &view, AppModel &model)
{
    view.setSource([&model] { return ViewStates::connect(model); });
    refreshOn(model, &view,
              {&AppModel::discoveredChanged, &AppModel::pairedChanged, &AppModel::isScanningChanged,
               &AppModel::scanStartedAtChanged, &AppModel::isWorkingChanged, &AppModel::lastFailureChanged},
              [&view] { view.refresh(); });
    QObject::connect(&view, &ConnectView::scanRequested, &model, &AppModel::scan);
    QObject::connect(&view, &ConnectView::pairRequested, &model, [&model](const DiveVez &bar) { model.pair(bar); });
    QObject::connect(&view, &ConnectView::connectByAddressRequested, &model, [&model] { model.setShowingAddIP(true); });
}

void bindBadge(ConnectionBadge &badge, AppModel &model)
{
    badge.setSource([&model] { return ViewStates::badge(model); });
    refreshOn(model, &badge,
              {&AppModel::linkChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged,
               &AppModel::discoveredChanged, &AppModel::isScanningChanged, &AppModel::isWorkingChanged,
               &AppModel::statusLineChanged},
              [&badge] { badge.refresh(); });
    QObject::connect(&badge, &ConnectionBadge::openOverviewRequested, &model, [&model] { model.setNav(NavItem::overview); });
    QObject::connect(&badge, &ConnectionBadge::reconnectRequested, &model, &AppModel::startLink);
}

void bindActivity(ActivityInspectorHost &host, AppModel &model)
{
    host.setSource([&model] { return model.showActivity(); });
    refreshOn(model, &host, {&AppModel::showActivityChanged}, [&host] { host.refresh(); });
    QObject::connect(&host, &ActivityInspectorHost::showActivityRequested, &model, &AppModel::setShowActivity);

    ActivityList *list = host.list();
    list->setSource([&model] { return ViewStates::activity(model, WireLog::shared().enabled()); });
    refreshOn(model, list, {&AppModel::logChanged, &AppModel::statusLineChanged}, [list] { list->refresh(); });
}

void bindStatusStrip(StatusStrip &strip, AppModel &model)
{
    strip.setSource([&model] { return ViewStates::statusStrip(model); });
    refreshOn(model, &strip, {&AppModel::statusLineChanged, &AppModel::lastFailureChanged}, [&strip] { strip.refresh(); });
}

void bindCertificateMismatch(CertificateMismatchBanner &banner, AppModel &model)
{
    banner.setSource([&model] { return ViewStates::certificateMismatch(model); });
    refreshOn(model, &banner,
              {&AppModel::linkChanged, &AppModel::selectedSerialChanged, &AppModel::pairedChanged, &AppModel::isWorkingChanged},
              [&banner] { banner.refresh(); });
    QObject::connect(&banner, &CertificateMismatchBanner::pairAgainConfirmed, &model, &AppModel::pairAgain);
    QObject::connect(&banner, &CertificateMismatchBanner::forgetConfirmed, &model, [&model](const QString &serial) {
        for (const Store::PairedDiveVez &bar : model.paired()) {
            if (bar.serialNo == serial) {
                model.unpair(bar);
                return;
            }
        }
    });
}

void bindNotices(NoticeBanner &banner, AppModel &model)
{
    banner.setSource([&model] { return model.notices(); });
    refreshOn(model, &banner, {&AppModel::noticesChanged}, [&banner] { banner.refresh(); });
    QObject::connect(&banner, &NoticeBanner::dismissRequested, &model, &AppModel::dismissNotice);
}

} // namespace ModelBinding
