#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The pages of the main window, in the order the sidebar offers them. The current page is
// the model's `nav`; everything that switches the page assigns one of these.
enum class NavItem {
    overview,
    diveVezPage,
    dezeRude,
    controls,
    ruvuzIvod,
    barSystem,
    apps,
    cubeCards,
    screensavers,
    logs,
};

namespace NavItems {
QList<NavItem> all();
// The case name; fromRawValue gives the page of a case name, or none.
QString rawValue(NavItem item);
std::optional<NavItem> fromRawValue(const QString &raw);

// The page's title, also the main window's title while the page shows.
QString title(NavItem item);
QString symbol(NavItem item);
// The page can only be shown while a bar is selected (not necessarily linked).
bool needsBar(NavItem item);
// The module types that open the page; empty for pages that need no module.
QStringList moduleTypes(NavItem item);
} // namespace NavItems
