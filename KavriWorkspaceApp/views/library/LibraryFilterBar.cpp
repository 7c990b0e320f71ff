/*
 * Wraps a generic FilterBar set up for a library, with a scope menu, a search field and a refresh
 * button. Scopes pass through FilterBar as raw-value strings in QVariants and are turned back into
 * LibraryFilter when the bar reports a change. The search and refresh signals are forwarded
 * unchanged. The page pushes state in through setFilter, setSearch and setConnected.
 */
#include "views/library/LibraryFilterBar.h"

#include "views/FilterBar.h"

#include <QVBoxLayout>

namespace {
// Refresh starts disabled, with the disconnected help text, which matches setConnected(false)
// until the page reports a live link.
FilterBar::Options libraryBarOptions()
{
    FilterBar::Options options;
    for (const LibraryFilter filter : LibraryFilters::all())
        options.scopes << QVariant::fromValue(LibraryFilters::rawValue(filter));
    // A scope that does not parse gets an empty title instead of a guess.
    options.scopeTitle = [](const QVariant &scope) {
        const auto filter = LibraryFilters::fromRawValue(scope.toString());
        return filter ? LibraryFilters::title(*filter) : QString();
    };
    options.scope = true;
    options.search = true;
    options.searchPrompt = QStringLiteral("Filter");
    options.refresh = true;
    options.refreshDisabled = true;
    options.refreshHelp = LibraryFilterBar::refreshHelp(false);
    return options;
}
} // namespace

LibraryFilterBar::LibraryFilterBar(QWidget *parent)
    : QWidget(parent)
    , m_bar(new FilterBar(libraryBarOptions(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    connect(m_bar, &FilterBar::scopeChanged, this, [this](const QVariant &scope) {
        // A scope string that does not parse to a LibraryFilter emits nothing.
        if (const auto filter = LibraryFilters::fromRawValue(scope.toString()))
            Q_EMIT filterChanged(*filter);
    });
    connect(m_bar, &FilterBar::searchTextChanged, this, &LibraryFilterBar::searchChanged);
    connect(m_bar, &FilterBar::refreshRequested, this, &LibraryFilterBar::refreshRequested);
}

void LibraryFilterBar::setFilter(LibraryFilter filter)
{
    m_bar->setScope(LibraryFilters::rawValue(filter));
}

void LibraryFilterBar::setSearch(const QString &search)
{
    // Writes only when the text differs, so echoing back the current search leaves the field as it
    // is.
    if (m_bar->searchText() != search)
        m_bar->setSearchText(search);
}

void LibraryFilterBar::setConnected(bool connected)
{
    // The disabled state and the help text change together, so the tooltip always explains the
    // current state.
    m_bar->setRefreshDisabled(!connected);
    m_bar->setRefreshHelp(refreshHelp(connected));
}

QString LibraryFilterBar::refreshHelp(bool connected)
{
    return connected ? QStringLiteral("Read the apps on the bar and the marketplace catalogue again (Ctrl+R)")
                     : QStringLiteral("Connect to the bar first.");
}
