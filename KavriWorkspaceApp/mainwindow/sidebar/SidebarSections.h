#pragma once

#include "core/NavItem.h"
#include "protocol/AttachedModule.h"

#include <QList>
#include <QString>

#include <optional>

// Which rows the sidebar lists, in which sections, for a bar selection and a module list.
struct SidebarRow {
    enum class Kind {
        page,
        findModules,
    };
    Kind kind = Kind::page;
    NavItem page = NavItem::overview;
    // The module the row stands for (its sleep mark and serial); module pages only.
    std::optional<AttachedModule> module;

    friend bool operator==(const SidebarRow &, const SidebarRow &) = default;
};

struct SidebarSection {
    QString header;  // empty: a section without a header
    QList<SidebarRow> rows;

    friend bool operator==(const SidebarSection &, const SidebarSection &) = default;
};

namespace SidebarSections {
// Whether any listed module, awake or asleep, has the type.
bool has(const QList<AttachedModule> &modules, const QString &type);
// The first listed module of the type.
std::optional<AttachedModule> first(const QList<AttachedModule> &modules, const QString &type);
// Overview; the "Bar" section while a bar is selected (module pages only while their module
// is listed, Find Modules while none is); "Library"; Logs.
QList<SidebarSection> build(bool barSelected, const QList<AttachedModule> &modules);
} // namespace SidebarSections
