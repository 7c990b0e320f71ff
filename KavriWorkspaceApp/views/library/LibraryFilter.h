#pragma once

#include <QList>
#include <QString>

#include <optional>

// The three ways a library list can be narrowed. Which items each keeps is the page's call.
enum class LibraryFilter { all, onBar, updates };

namespace LibraryFilters {
// Every case, in the menu's order.
QList<LibraryFilter> all();
// "all", "onBar", "updates": the identity of a case.
QString rawValue(LibraryFilter filter);
// The case whose raw value is exactly `raw` (case-sensitive); none for any other text.
std::optional<LibraryFilter> fromRawValue(const QString &raw);
// "All", "On the Bar", "Updates".
QString title(LibraryFilter filter);
} // namespace LibraryFilters
