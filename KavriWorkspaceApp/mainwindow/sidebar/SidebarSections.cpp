#include "mainwindow/sidebar/SidebarSections.h"

namespace SidebarSections {

bool has(const QList<AttachedModule> &modules, const QString &type)
{
    return first(modules, type).has_value();
}

std::optional<AttachedModule> first(const QList<AttachedModule> &modules, const QString &type)
{
    for (const AttachedModule &module : modules) {
        if (module.type == type)
            return module;
    }
    return std::nullopt;
}

QList<SidebarSection> build(bool barSelected, const QList<AttachedModule> &modules)
{
    const auto page = [](NavItem item, std::optional<AttachedModule> module = std::nullopt) {
        return SidebarRow{SidebarRow::Kind::page, item, std::move(module)};
    };
    QList<SidebarSection> sections;
    sections << SidebarSection{{}, {page(NavItem::overview)}};

    if (barSelected) {
        const QString cube = QStringLiteral("VIVO_CUBE");
        const QString knob = QStringLiteral("KNOB_KEY");
        const QString dot = QStringLiteral("DOT_KEY");
        const QString sense = QStringLiteral("SENSE_CUBE");
        SidebarSection bar{QStringLiteral("Bar"), {page(NavItem::diveVezPage)}};
        if (has(modules, cube))
            bar.rows << page(NavItem::dezeRude, first(modules, cube));
        // One Controls row; a knob module, when listed, is the one it speaks of.
        if (has(modules, knob) || has(modules, dot))
            bar.rows << page(NavItem::controls, first(modules, has(modules, knob) ? knob : dot));
        if (has(modules, sense))
            bar.rows << page(NavItem::ruvuzIvod, first(modules, sense));
        bar.rows << page(NavItem::barSystem);
        if (modules.isEmpty())
            bar.rows << SidebarRow{SidebarRow::Kind::findModules, NavItem::barSystem, std::nullopt};
        sections << bar;
    }

    sections << SidebarSection{QStringLiteral("Library"),
                               {page(NavItem::apps), page(NavItem::cubeCards), page(NavItem::screensavers)}};
    sections << SidebarSection{{}, {page(NavItem::logs)}};
    return sections;
}

} // namespace SidebarSections
