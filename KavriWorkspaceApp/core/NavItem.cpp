/*
 * Gives each page its stored name, its title, its symbol, whether it needs a selected bar and the
 * module types that open it. The names and the list of pages come from one case table, checked at
 * compile time to hold every case in order; the other properties are switches over the cases.
 */
#include "core/NavItem.h"

#include "core/CaseTable.h"
#include "core/SymbolName.h"

namespace {
constexpr CaseTable<NavItem, 10> kNavItems{{
    {NavItem::overview, "overview"},
    {NavItem::diveVezPage, "diveVezPage"},
    {NavItem::dezeRude, "dezeRude"},
    {NavItem::controls, "controls"},
    {NavItem::ruvuzIvod, "ruvuzIvod"},
    {NavItem::barSystem, "barSystem"},
    {NavItem::apps, "apps"},
    {NavItem::cubeCards, "cubeCards"},
    {NavItem::screensavers, "screensavers"},
    {NavItem::logs, "logs"},
}};
// Fails the build unless the table has 10 rows, logs being case 9, and row i holds case i.
static_assert(CaseTables::listsEveryCase(kNavItems, NavItem::logs));
} // namespace

namespace NavItems {

// In the enumeration's order, which is the sidebar's order.
QList<NavItem> all()
{
    return CaseTables::cases(kNavItems);
}

QString rawValue(NavItem item)
{
    return CaseTables::name(kNavItems, item);
}

std::optional<NavItem> fromRawValue(const QString &raw)
{
    // Exact match only: "logs" gives logs, "Logs" gives none.
    return CaseTables::fromName(kNavItems, raw);
}

QString title(NavItem item)
{
    // Every case returns here; some titles differ from the stored name, as barSystem shows as "Bar
    // System".
    switch (item) {
    case NavItem::overview:
        return QStringLiteral("Overview");
    case NavItem::diveVezPage:
        return QStringLiteral("DiveVez");
    case NavItem::dezeRude:
        return QStringLiteral("DezeRude");
    case NavItem::controls:
        return QStringLiteral("Controls");
    case NavItem::ruvuzIvod:
        return QStringLiteral("RuvuzIvod");
    case NavItem::barSystem:
        return QStringLiteral("Bar System");
    case NavItem::apps:
        return QStringLiteral("Apps");
    case NavItem::cubeCards:
        return QStringLiteral("Cube Cards");
    case NavItem::screensavers:
        return QStringLiteral("Screensavers");
    case NavItem::logs:
        return QStringLiteral("Logs");
    }
    // Reached only for a value outside the enumeration's cases.
    return {};
}

QString symbol(NavItem item)
{
    switch (item) {
    case NavItem::overview:
        return u"gauge.with.dots.needle.33percent"_symbol;
    case NavItem::diveVezPage:
        return u"rectangle.on.rectangle.angled"_symbol;
    case NavItem::dezeRude:
        return u"circle.circle"_symbol;
    case NavItem::controls:
        return u"dial.medium"_symbol;
    case NavItem::ruvuzIvod:
        return u"sensor"_symbol;
    case NavItem::barSystem:
        return u"cpu"_symbol;
    case NavItem::apps:
        return u"square.grid.2x2"_symbol;
    case NavItem::cubeCards:
        return u"square.on.square"_symbol;
    case NavItem::screensavers:
        return u"sparkles.tv"_symbol;
    case NavItem::logs:
        return u"doc.text.magnifyingglass"_symbol;
    }
    return {};
}

bool needsBar(NavItem item)
{
    // Five pages need a selected bar and five do not; every case is listed by name.
    switch (item) {
    case NavItem::diveVezPage:
    case NavItem::dezeRude:
    case NavItem::controls:
    case NavItem::ruvuzIvod:
    case NavItem::barSystem:
        return true;
    case NavItem::overview:
    case NavItem::apps:
    case NavItem::cubeCards:
    case NavItem::screensavers:
    case NavItem::logs:
        return false;
    }
    return false;
}

QStringList moduleTypes(NavItem item)
{
    // Only three pages have module types, and controls is opened by either of two. Every other
    // page falls to the default and gets an empty list.
    switch (item) {
    case NavItem::dezeRude:
        return {QStringLiteral("VIVO_CUBE")};
    case NavItem::controls:
        return {QStringLiteral("KNOB_KEY"), QStringLiteral("DOT_KEY")};
    case NavItem::ruvuzIvod:
        return {QStringLiteral("SENSE_CUBE")};
    default:
        return {};
    }
}

} // namespace NavItems
