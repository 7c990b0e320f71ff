// The pages of the main window's detail pane: one maker per page.
#include "mainwindow/bindings/ModelBinding.h"

#include "feeds/PaneContext.h"
#include "foundation/WireLog.h"
#include "logs/pages/LogsView.h"
#include "mainwindow/bindings/CubePages.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/MaintenancePages.h"
#include "mainwindow/bindings/PagePlaceholder.h"
#include "mainwindow/bindings/PublishingPages.h"
#include "mainwindow/bindings/SoftwarePages.h"
#include "window/MainWindow.h"
#include "window/SettingsWindow.h"

namespace ModelBinding {

namespace {
// The fallback maker for any page without a case in pageMaker. It ignores the model, settings and
// module and shows only the page's title and a fixed note.
PageView *placeholderPage(const PageSources &sources)
{
    return new PagePlaceholder(sources.page);
}

PageView *logsPage(const PageSources &)
{
    // The logs page reads the shared wire log, not the model, so its sources go unused. It is
    // handed MainWindow::isOnScreen as a function to call rather than a value.
    auto *view = new LogsView(WireLog::shared(), &MainWindow::isOnScreen);
    // Because the view is the connection's context, the connection is dropped when the view is
    // destroyed. A privacy request opens the Settings window on its privacy tab.
    QObject::connect(view, &LogsView::privacySettingsRequested, view, [] { SettingsWindow::open(SettingsTab::privacy); });
    return view;
}
} // namespace

// Only looks up a maker and builds nothing; the caller runs it.
PageMaker pageMaker(NavItem page)
{
    // A page that gets its view takes a case of its own here, with its maker.
    switch (page) {
    case NavItem::overview:
        return &MaintenancePages::overview;
    case NavItem::ruvuzIvod:
        return &MaintenancePages::ruvuzIvod;
    case NavItem::diveVezPage:
        return &PublishingPages::makeDiveVezPage;
    case NavItem::controls:
        return &PublishingPages::makeControlsPage;
    case NavItem::apps:
        return &SoftwarePages::makeApps;
    case NavItem::barSystem:
        return &SoftwarePages::makeBarSystem;
    case NavItem::screensavers:
        return &SoftwarePages::makeScreensavers;
    case NavItem::dezeRude:
        return &CubePages::makeCubePage;
    case NavItem::cubeCards:
        return &CubePages::makeCubeCardsPage;
    case NavItem::logs:
        return &logsPage;
    }
    // Reached by any NavItem value the switch has no case for, so a page added to NavItem shows
    // the placeholder until it gets a maker here.
    return &placeholderPage;
}

void bindPages(DetailRouter &router, AppModel &model, AppSettings &settings)
{
    // Model and settings are captured by reference, so both must outlive the router. Each call
    // picks the maker anew and hands it the page, model, settings and optional module as one
    // PageSources.
    router.setPageFactory([&model, &settings](NavItem page, const std::optional<AttachedModule> &module) {
        return pageMaker(page)(PageSources{page, model, settings, module});
    });
}

} // namespace ModelBinding
