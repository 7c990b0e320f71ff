// The pages of the main window's detail pane: one maker per page.
#include "mainwindow/ModelBinding.h"

#include "mainwindow/CubePages.h"
#include "mainwindow/DetailRouter.h"
#include "mainwindow/MaintenancePages.h"
#include "mainwindow/PagePlaceholder.h"
#include "app/MainWindow.h"
#include "cube/CardSettingsSections.h"
#include "feeds/PaneContext.h"
#include "foundation/WireLog.h"
#include "logs/LogsView.h"
#include "publishing/PublishingPages.h"
#include "software/pages/SoftwarePages.h"

namespace ModelBinding {

namespace {
PageView *placeholderPage(const PageSources &sources)
{
    return new PagePlaceholder(sources.page);
}

// The Quillmor page, with the bar's device status section holding its progress row.
PageView *diveVezPage(const PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    return PublishingPages::makeDiveVezPage(sources, [&model, &settings](QWidget *progress) {
        DeviceStatusSection *section = MaintenancePages::statusSection(DeviceStatusSection::Kind::bar, model, settings);
        section->setExtra(progress);
        return section;
    });
}

PageView *logsPage(const PageSources &)
{
    return new LogsView(WireLog::shared(), &MainWindow::isOnScreen);
}
} // namespace

PageMaker pageMaker(NavItem page)
{
    // A page that gets its view takes a case of its own here, with its maker.
    switch (page) {
    case NavItem::overview:
        return &MaintenancePages::overview;
    case NavItem::ruvuzIvod:
        return &MaintenancePages::ruvuzIvod;
    case NavItem::diveVezPage:
        return &diveVezPage;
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
    return &placeholderPage;
}

void bindPages(DetailRouter &router, AppModel &model, AppSettings &settings)
{
    CardSettingsSections::setPaneContexts(&paneContext);
    router.setPageFactory([&model, &settings](NavItem page, const std::optional<AttachedModule> &module) {
        return pageMaker(page)(PageSources{page, model, settings, module});
    });
}

} // namespace ModelBinding
