/*
 * Maps each LibraryFilter case to a fixed raw string and a menu title, and maps a raw string back
 * to its case. fromRawValue is built on all() and rawValue, so a case missing from all() can never
 * be parsed.
 */
#include "views/library/LibraryFilter.h"

namespace LibraryFilters {

QList<LibraryFilter> all()
{
    return {LibraryFilter::all, LibraryFilter::onBar, LibraryFilter::updates};
}

QString rawValue(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::all:
        return QStringLiteral("all");
    case LibraryFilter::onBar:
        return QStringLiteral("onBar");
    case LibraryFilter::updates:
        return QStringLiteral("updates");
    }
    // Reached only for a value outside the listed enum cases, and returns an empty string.
    return {};
}

std::optional<LibraryFilter> fromRawValue(const QString &raw)
{
    // Linear search with exact comparison: "onBar" gives onBar, while "OnBar" or "" gives nullopt.
    for (const LibraryFilter filter : all()) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QString title(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::all:
        return QStringLiteral("All");
    case LibraryFilter::onBar:
        return QStringLiteral("On the Bar");
    case LibraryFilter::updates:
        return QStringLiteral("Updates");
    }
    return {};
}

} // namespace LibraryFilters
