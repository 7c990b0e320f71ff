// The Apps page: its arrangement, toolbar, list and the choice of detail.
#include "software/pages/AppsView.h"
#include "feeds/PageCatalogue.h"

#include "design/DesignKit.h"
#include "software/pages/AppsViewDetails.h"
#include "views/ScrollingForm.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/FirmwareControls.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryErrorSection.h"
#include "views/library/LibraryFilterBar.h"
#include "views/library/LibraryLayout.h"
#include "views/library/LibraryList.h"
#include "views/library/UpdateAllButton.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

// Builds the filter bar, the list and a scrolling detail column. The column holds the errors, the
// "Choose" line, the companion detail and the entry detail; refreshDetail shows one of the last
// three. m_view calls showState whenever the state is read again. The detail pointers start null
// and are set in the body, since the detail classes are constructed with this page.
AppsView::AppsView(Actions actions, QWidget *parent)
    : PageView(NavItem::apps, parent)
    , m_actions(std::move(actions))
    , m_view(this, [this] { showState(); })
    , m_bar(new LibraryFilterBar)
    , m_list(new LibraryList)
    , m_updateAll(new UpdateAllButton(this))
    , m_errors(new LibraryErrorSection)
    , m_detailColumn(new QWidget)
    , m_choose(nullptr)
    , m_companion(nullptr)
    , m_entry(nullptr)
{
    setSubtitle(QStringLiteral("Run on the bar itself"));
    // Every action may be unset and is checked before the call, so a page given partial Actions
    // does nothing for the missing ones.
    connect(m_updateAll, &QAction::triggered, this, [this] {
        if (m_actions.updateApps)
            m_actions.updateApps();
    });
    setPrimaryAction(m_updateAll);

    m_list->setObjectName(QStringLiteral("appsList"));
    connect(m_bar, &LibraryFilterBar::filterChanged, this, &AppsView::setFilter);
    connect(m_bar, &LibraryFilterBar::searchChanged, this, &AppsView::setSearch);
    connect(m_bar, &LibraryFilterBar::refreshRequested, this, [this] {
        if (m_actions.refreshCatalogue)
            m_actions.refreshCatalogue();
    });
    // The selection goes into the view's own copy of the state first, so the detail follows the
    // click without waiting for the model to answer through select.
    connect(m_list, &LibraryList::rowChosen, this, [this](const QString &id) {
        m_view.edit().selectedApp = id;
        if (m_actions.select)
            m_actions.select(id);
        refreshDetail();
    });

    QVBoxLayout *form = ScrollingForm::install(m_detailColumn);
    auto *choose = new FormSection;
    auto *chooseLine = new QLabel(QStringLiteral("Choose an app on the left."));
    DesignKit::style(chooseLine, DesignKit::ColorRole::secondaryLabel);
    choose->addRow(chooseLine);
    m_choose = choose;
    m_companion = new CompanionDetail(this);
    m_entry = new EntryDetail(this);
    form->addWidget(m_errors);
    form->addWidget(m_choose);
    form->addWidget(m_companion);
    form->addWidget(m_entry);
    form->addStretch(1);
    // Hidden until refreshDetail picks a kind; at first only the "Choose" line shows.
    m_companion->hide();
    m_entry->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LibraryLayout(m_bar, m_list, m_detailColumn));
}

AppsView::~AppsView() = default;

void AppsView::setSource(std::function<State()> source)
{
    m_view.setSource(std::move(source));
}

void AppsView::scheduleRefresh()
{
    m_view.scheduleRefresh();
}

void AppsView::refresh()
{
    m_view.refresh();
}

// Pushes the whole state into the widgets. The Update All button counts as busy while either a
// catalogue app or a companion app is being worked on. It ends in refreshDetail because new
// entries can change what the selection finds.
void AppsView::showState()
{
    m_bar->setConnected(m_view.state().connected);
    m_updateAll->setCount(m_view.state().updateCount, m_view.state().appBusy || m_view.state().barAppBusy,
                          m_view.state().updatesInstallable);
    m_list->setItems(listItems());
    m_list->setSelectedId(m_view.state().selectedApp);
    m_errors->setTexts(LibraryErrorSection::texts(m_view.state().appStoreError, m_view.state().barAppError, true));
    refreshDetail();
}

// A repeat of the current filter rebuilds nothing. m_bar->setFilter is called so the bar also
// shows a filter set from outside.
void AppsView::setFilter(LibraryFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    m_bar->setFilter(filter);
    m_list->setItems(listItems());
    refreshDetail();
}

void AppsView::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_bar->setSearch(search);
    m_list->setItems(listItems());
    refreshDetail();
}

// One row per catalogue page in PageCatalogue order, skipping those the filter or search hides. A
// page missing from companions gets default facts: not installed, no update. Ids carry
// companionPrefix so refreshDetail can tell them from catalogue packages.
QList<LibraryRow> AppsView::companionRows() const
{
    QList<LibraryRow> rows;
    for (const PageInfo &page : PageCatalogue::all()) {
        const Companion facts = m_view.state().companions.value(page.id);
        if (!shown(page.id, m_filter, m_search, facts))
            continue;
        LibraryRow row;
        row.id = companionPrefix + page.id;
        row.title = page.title;
        row.caption = facts.version;
        row.installed = facts.version.has_value();
        row.busy = m_view.state().barAppBusy == page.id;
        row.updateAvailable = facts.needsUpdate;
        row.iconUrl = bundledIcon(page.id);
        row.fallbackSymbol = barAppIcon(page.id);
        rows << row;
    }
    return rows;
}

// Three groups in fixed order: companion apps, Marketplace, then firmware apps. Each sits under a
// header and is left out when empty. The exception is Marketplace under the All filter, which
// keeps its header plus a line saying why it is empty.
QList<LibraryListItem> AppsView::listItems() const
{
    QList<LibraryListItem> items;
    const QList<LibraryRow> companions = companionRows();
    if (!companions.isEmpty()) {
        items << LibraryListItem::header(QStringLiteral("Quillmor apps"));
        for (const LibraryRow &row : companions)
            items << LibraryListItem::of(row);
    }

    QList<LibraryRow> marketplace;
    QList<LibraryRow> builtIn;
    for (const Entry &entry : m_view.state().entries) {
        if (!passes(entry, m_filter, m_search, m_view.state().marketUpdates))
            continue;
        LibraryRow row;
        row.id = entry.package;
        row.title = entry.name;
        row.busy = m_view.state().appBusy == entry.package;
        row.updateAvailable = updateAvailable(entry);
        row.iconUrl = entry.icon;
        // A built-in entry shows "Turned off" in place of its version and counts as installed only
        // when not off. A marketplace entry counts as installed when the bar reports it, and only
        // then gets its version as caption.
        if (isBuiltIn(entry)) {
            row.caption = entry.off ? QStringLiteral("Turned off") : entry.version;
            row.installed = !entry.off;
            builtIn << row;
        } else {
            if (entry.installed)
                row.caption = entry.version;
            row.installed = entry.installed.has_value();
            marketplace << row;
        }
    }

    if (!marketplace.isEmpty() || m_filter == LibraryFilter::all) {
        items << LibraryListItem::header(QStringLiteral("Marketplace"));
        for (const LibraryRow &row : std::as_const(marketplace))
            items << LibraryListItem::of(row);
        if (marketplace.isEmpty()) {
            // Checked in order: disconnected first, then an empty catalogue with an error, so the
            // line pointing at the error wins over the plain Refresh hint.
            if (!m_view.state().connected)
                items << LibraryListItem::line(QStringLiteral("Connect to the bar to list them."));
            else if (m_view.state().catalogueEmpty && m_view.state().appStoreError)
                items << LibraryListItem::line(QStringLiteral("Nothing to list: the catalogue did not load (why is said above)."));
            else if (m_view.state().catalogueEmpty)
                items << LibraryListItem::line(QStringLiteral("Press Refresh to load the catalogue."));
            else
                items << LibraryListItem::line(QStringLiteral("Nothing in the catalogue."));
        }
    }
    if (!builtIn.isEmpty()) {
        items << LibraryListItem::header(QStringLiteral("Built into the firmware"));
        for (const LibraryRow &row : std::as_const(builtIn))
            items << LibraryListItem::of(row);
    }

    // A closing line appears only when all three groups are empty; a search takes precedence over
    // the Updates filter. Under All, the Marketplace header and its line still sit above it.
    if (marketplace.isEmpty() && builtIn.isEmpty() && companions.isEmpty()) {
        if (!m_search.isEmpty())
            items << LibraryListItem::line(QStringLiteral("No app matches “") + m_search + QStringLiteral("”."));
        else if (m_filter == LibraryFilter::updates)
            items << LibraryListItem::line(QStringLiteral("Everything is up to date."));
        else
            items << LibraryListItem::line(QStringLiteral("Nothing on the bar yet."));
    }
    return items;
}

void AppsView::refreshDetail()
{
    // Looked up among everything, not only the rows shown: a hidden selection keeps its detail.
    // A filter that leaves no app at all shows no app's details either.
    const QList<LibraryListItem> &listed = m_list->items();
    // Headers and lines do not count; only a row does.
    const bool anyListed = std::any_of(listed.cbegin(), listed.cend(),
                                       [](const LibraryListItem &item) { return item.kind == LibraryListItem::Kind::row; });
    // Example: the Updates filter with nothing to update lists no row, so selected becomes none
    // and the "Choose" line shows, though the state keeps its selection.
    const std::optional<QString> selected = anyListed ? m_view.state().selectedApp : std::nullopt;
    const PageInfo *page = nullptr;
    const Entry *entry = nullptr;
    if (selected) {
        // Companion ids are tried first, as prefix plus page id. An id matching neither a page nor
        // an entry leaves both null and shows the "Choose" line.
        for (const PageInfo &row : PageCatalogue::all()) {
            if (*selected == companionPrefix + row.id) {
                page = &row;
                break;
            }
        }
        if (!page) {
            for (const Entry &candidate : std::as_const(m_view.state().entries)) {
                if (candidate.package == *selected) {
                    entry = &candidate;
                    break;
                }
            }
        }
    }
    // The previous kind and id tell a newly chosen item from a refresh of the same one.
    const DetailKind kindBefore = m_detailKind;
    const QString idBefore = m_detailId;
    if (page) {
        m_detailKind = DetailKind::companion;
        m_detailId = page->id;
        m_companion->present(*page);
    } else if (entry) {
        m_detailKind = DetailKind::entry;
        m_detailId = entry->package;
        m_entry->present(*entry);
    } else {
        m_detailKind = DetailKind::none;
        m_detailId.clear();
    }
    m_choose->setVisible(m_detailKind == DetailKind::none);
    m_companion->setVisible(m_detailKind == DetailKind::companion);
    m_entry->setVisible(m_detailKind == DetailKind::entry);
    // Another item opens at its top: where the last one was scrolled to, clicks and typing
    // would land in the wrong control.
    if (m_detailKind != kindBefore || m_detailId != idBefore) {
        if (auto *scroll = m_detailColumn->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(0);
    }
}

// cardsWith gives none when nothing would change, and then neither the local copy nor the store is
// touched. The local state is edited first so the page shows the card at once.
void AppsView::setCard(const QString &id, bool on)
{
    const std::optional<QStringList> cards = cardsWith(m_view.state().coreCards, id, on);
    if (!cards)
        return;
    m_view.edit().coreCards = *cards;
    if (m_actions.storeCards)
        m_actions.storeCards(*cards);
}

// A spontaneous show, one coming from the window system, returns here. Only a show from the
// application rereads the state, loads an empty catalogue and selects the first companion page
// when nothing is selected.
void AppsView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    if (event->spontaneous())
        return;
    m_view.read();
    if (m_view.state().catalogueEmpty && m_actions.refreshCatalogue)
        m_actions.refreshCatalogue();
    if (!m_view.state().selectedApp) {
        // first() needs PageCatalogue::all() to hold at least one page.
        const QString first = companionPrefix + PageCatalogue::all().first().id;
        m_view.edit().selectedApp = first;
        if (m_actions.select)
            m_actions.select(first);
    }
    refresh();
}

// DetailKind::none falls through to the "Choose" line.
QWidget *AppsView::detailWidget() const
{
    switch (m_detailKind) {
    case DetailKind::companion:
        return m_companion;
    case DetailKind::entry:
        return m_entry;
    case DetailKind::none:
        break;
    }
    return m_choose;
}

// With no detail shown these accessors return the companion detail's parts, which are hidden then.
DetailTitle *AppsView::detailTitle() const
{
    return m_detailKind == DetailKind::entry ? m_entry->title() : m_companion->title();
}

InstallControls *AppsView::installControls() const
{
    return m_detailKind == DetailKind::entry ? m_entry->controls() : m_companion->controls();
}

// Only the entry detail has firmware controls; they are returned whatever the current kind.
FirmwareControls *AppsView::firmwareControls() const
{
    return m_entry->firmware();
}

QPushButton *AppsView::firmwareUpdateButton() const
{
    return m_entry->firmwareUpdate();
}

FormSection *AppsView::cardSection() const
{
    return m_detailKind == DetailKind::entry ? m_entry->cards() : m_companion->cards();
}

QWidget *AppsView::settingsPane() const
{
    return m_companion->settings();
}

AppDetailsSection *AppsView::detailsSection() const
{
    return m_detailKind == DetailKind::entry ? m_entry->details() : m_companion->details();
}
