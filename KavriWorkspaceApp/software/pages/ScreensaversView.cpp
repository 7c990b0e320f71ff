/*
 * Builds the Screensavers page: it merges the vendor catalogue and the bar's installed apps into
 * tiles, filters and orders them for the list, and shows the bar's screensaver setting and the
 * selected tile's detail. Static functions compute tiles, order, tags and texts without widgets.
 * The widget reads a State through m_view, whose callback showState refreshes the list, the
 * setting and the detail. User input leaves only through the Actions callbacks, and its effect
 * returns as a new State. Selection, filter and search are held locally and re-render from the
 * current state.
 */
#include "software/pages/ScreensaversView.h"

#include "appicons/AppIcon.h"
#include "design/DesignKit.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/InstallControls.h"
#include "views/library/LibraryErrorSection.h"
#include "views/library/LibraryFilterBar.h"
#include "views/library/LibraryLayout.h"
#include "views/library/LibraryList.h"
#include "views/library/UpdateAllButton.h"
#include "views/rows/ValueRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The thumb is 200 by 112 with 10-pixel corners; the icon inside it is int(112 * 0.7) = 78 pixels.
constexpr int kScreensaverThumbWidth = 200;
constexpr int kScreensaverThumbHeight = 112;
constexpr qreal kScreensaverThumbCorner = 10;
// Selected in the "After" menu when the bar has sent no setting.
const QString kScreensaverDefaultLockTime = QStringLiteral("TIME_5MIN");

// The black screen a screensaver's icon sits on.
class ScreensaverThumb : public QWidget
{
public:
    explicit ScreensaverThumb(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(kScreensaverThumbWidth, kScreensaverThumbHeight);
        setAccessibleName(QString()); // a picture only
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kScreensaverThumbCorner, kScreensaverThumbCorner);
        painter.fillPath(shape, Qt::black);
    }
};

// Unicode line and paragraph separators, so trimmedSearch keeps them while removing other white
// space.
bool screensaverLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85)
        || c == QChar(0x2028) || c == QChar(0x2029);
}
} // namespace

// ---- Pure parts

QList<ScreensaversView::Tile> ScreensaversView::tiles(const QList<BarAppStore::StoreApp> &catalogue,
                                                      const QList<DiveVezSession::AppInfo> &onBar)
{
    // Keyed by package, so an installed app replaces the catalogue entry of the same package
    // instead of adding a second tile.
    QHash<QString, Tile> byPackage;
    for (const BarAppStore::StoreApp &entry : catalogue)
        byPackage.insert(entry.package, Tile{entry.package, entry.name, entry.versionName, entry.iconURL, std::nullopt, entry});
    for (const DiveVezSession::AppInfo &app : onBar) {
        const auto earlier = byPackage.constFind(app.packageName);
        // The catalogue entry stays attached to the installed tile; it supplies the name fallback,
        // the icon and later the update version.
        const std::optional<BarAppStore::StoreApp> store =
            earlier != byPackage.cend() ? earlier->store : std::optional<BarAppStore::StoreApp>();
        Tile tile;
        tile.package = app.packageName;
        // Name order: the bar's own name, then the catalogue name, then the package id.
        if (!app.appName.isEmpty())
            tile.name = app.appName;
        else if (store)
            tile.name = store->name;
        else
            tile.name = app.packageName;
        tile.version = app.versionName;
        // The catalogue icon wins; the bar's icon string is used only if it parses strictly as an
        // absolute URL, so a relative path such as "icons/a.png" leaves the tile without an icon.
        if (store && store->iconURL) {
            tile.icon = store->iconURL;
        } else if (app.iconUrl) {
            const QUrl url(*app.iconUrl, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                tile.icon = url;
        }
        tile.installed = app;
        tile.store = store;
        byPackage.insert(app.packageName, tile);
    }
    // QHash gives no useful order, so the list is sorted here.
    QList<Tile> list = byPackage.values();
    std::stable_sort(list.begin(), list.end(), &ScreensaversView::comesBefore);
    return list;
}

bool ScreensaversView::comesBefore(const Tile &a, const Tile &b)
{
    // Installed tiles come before tiles that are only in the catalogue.
    if (a.installed.has_value() != b.installed.has_value())
        return a.installed.has_value();
    // Not QString's <, which compares UTF-16 units: code points of the composed form.
    const QList<uint> left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QString ScreensaversView::trimmedSearch(const QString &search)
{
    // Blank means white space other than a line break. "  night\n " becomes "night\n": the
    // trailing space goes, and the loop stops at the newline.
    const auto blank = [](QChar c) { return c.isSpace() && !screensaverLineBreak(c); };
    qsizetype start = 0;
    qsizetype end = search.size();
    while (start < end && blank(search[start]))
        ++start;
    while (end > start && blank(search[end - 1]))
        --end;
    return search.mid(start, end - start);
}

bool ScreensaversView::passes(const Tile &tile, LibraryFilter filter, const QString &search, bool updateAvailable)
{
    const QString text = trimmedSearch(search);
    // A non-empty search must appear in the name, ignoring case; an empty or all-blank search lets
    // every tile through to the filter.
    if (!text.isEmpty() && !tile.name.contains(text, Qt::CaseInsensitive))
        return false;
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::onBar:
        return tile.installed.has_value();
    case LibraryFilter::updates:
        return updateAvailable;
    }
    // Reached only for a filter value outside the three cases.
    return false;
}

DetailTitle::TagText ScreensaversView::tag(const Tile &tile, bool active, bool updateAvailable,
                                           const std::optional<QString> &staleNote)
{
    // Priority: in use, then an update with a known catalogue version, then a stale note, then on
    // the bar, else not installed.
    if (active)
        return {QStringLiteral("In use"), StatusKind::ok};
    if (updateAvailable && tile.store)
        return {QStringLiteral("Update ") + tile.store->versionName, StatusKind::update};
    if (staleNote)
        return {*staleNote, StatusKind::info};
    if (tile.installed)
        return {QStringLiteral("On the bar"), StatusKind::ok};
    return {QStringLiteral("Not installed"), StatusKind::info};
}

QString ScreensaversView::emptyText(LibraryFilter filter, const QString &search, bool connected)
{
    const QString trimmed = trimmedSearch(search);
    // Priority: a search that found nothing, then the updates filter, then the connection state.
    if (!trimmed.isEmpty())
        return QStringLiteral("No screensaver matches “") + trimmed + QStringLiteral("”.");
    if (filter == LibraryFilter::updates)
        return QStringLiteral("Everything is up to date.");
    return connected ? QStringLiteral("Nothing yet. Press Refresh.") : QStringLiteral("Connect to the bar first.");
}

QList<ScreensaversView::LockChoice> ScreensaversView::lockChoices(const std::optional<QString> &current)
{
    QList<LockChoice> choices;
    for (const QString &code : DiveVezSession::ScreensaverConfig::lockTimes)
        choices << LockChoice{code, true};
    if (current && !DiveVezSession::ScreensaverConfig::lockTimes.contains(*current))
        choices << LockChoice{*current, false};
    return choices;
}

// ---- The page

ScreensaversView::ScreensaversView(Actions actions, QWidget *parent)
    : PageView(NavItem::screensavers, parent)
    , m_actions(std::move(actions))
    , m_view(this, [this] { showState(); })
    , m_bar(new LibraryFilterBar)
    , m_list(new LibraryList)
    , m_updateAll(new UpdateAllButton(this))
    , m_errors(new LibraryErrorSection)
    , m_setting(new FormSection(QStringLiteral("On the bar")))
    , m_enabled(new QCheckBox(QStringLiteral("Start a screensaver")))
    , m_lockTime(new QComboBox)
    , m_inUse(new ValueRow(QStringLiteral("In use")))
    , m_choose(new QLabel(QStringLiteral("Choose a screensaver on the left.")))
    , m_chooseSection(new FormSection)
    , m_detail(new QWidget)
    , m_thumbIcon(new AppIcon(std::nullopt, QString(), QString(), int(kScreensaverThumbHeight * 0.7)))
    , m_title(new DetailTitle(nullptr))
    , m_summary(new QLabel)
    , m_controls(new InstallControls)
    , m_use(new QPushButton(QStringLiteral("Use This Screensaver")))
    , m_details(new AppDetailsSection([](const QUrl &) {}))
{
    setSubtitle(QStringLiteral("What the bar shows when nobody touches it"));
    // Update All is the page's primary action and only forwards to the updateAll callback.
    connect(m_updateAll, &QAction::triggered, this, [this] { ask(m_actions.updateAll); });
    setPrimaryAction(m_updateAll);
    connectLibrary();
    buildSetting();
    buildDetail();

    // The right-hand pane stacks errors, the setting, the choose line and the detail in one
    // scrolling form; LibraryLayout places the filter bar, the list and this pane side by side.
    auto *detailPane = new QWidget;
    QVBoxLayout *form = ScrollingForm::install(detailPane);
    form->addWidget(m_errors);
    form->addWidget(m_setting);
    form->addWidget(m_chooseSection);
    form->addWidget(m_detail);
    form->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LibraryLayout(m_bar, m_list, detailPane));
}

// The filter bar and the list of screensavers.
void ScreensaversView::connectLibrary()
{
    m_list->setObjectName(QStringLiteral("screensaverList"));
    // Filter and search changes only rebuild the list from the current state; the detail and the
    // selection stay as they are.
    connect(m_bar, &LibraryFilterBar::filterChanged, this, &ScreensaversView::setFilter);
    connect(m_bar, &LibraryFilterBar::searchChanged, this, &ScreensaversView::setSearch);
    connect(m_bar, &LibraryFilterBar::refreshRequested, this, [this] { ask(m_actions.refresh); });
    connect(m_list, &LibraryList::rowChosen, this, [this](const QString &id) { select(id); });
}

// The bar's setting: whether a screensaver starts, after how long, and which is in use.
void ScreensaversView::buildSetting()
{
    m_setting->setObjectName(QStringLiteral("settingSection"));
    m_enabled->setObjectName(QStringLiteral("startScreensaver"));
    // clicked fires only on user input, not on the setChecked in refreshSetting, so refreshing
    // never sends a request. Only the switch value is passed; lock time and app stay empty.
    connect(m_enabled, &QCheckBox::clicked, this,
            [this](bool on) { ask(m_actions.setScreensaver, on, std::nullopt, std::nullopt); });
    m_setting->addRow(m_enabled);
    auto *after = new QHBoxLayout;
    after->addWidget(new QLabel(QStringLiteral("After")));
    after->addStretch(1);
    m_lockTime->setObjectName(QStringLiteral("lockTime"));
    m_lockTime->setAccessibleName(QStringLiteral("After"));
    // activated fires only on a user choice, not on setCurrentIndex. The contains check means the
    // disabled unknown code is never sent.
    connect(m_lockTime, &QComboBox::activated, this, [this](int index) {
        const QString code = m_lockTime->itemData(index).toString();
        if (DiveVezSession::ScreensaverConfig::lockTimes.contains(code))
            ask(m_actions.setScreensaver, std::nullopt, code, std::nullopt);
    });
    after->addWidget(m_lockTime);
    m_setting->addRow(after);
    m_setting->addRow(m_inUse);
}

// The chosen tile's detail: its picture, title and summary, its install controls, "Use
// This Screensaver" and the vendor's details; or the line that asks for a choice.
void ScreensaversView::buildDetail()
{
    // The member is declared as QWidget but built as a FormSection in the constructor.
    auto *chooseSection = static_cast<FormSection *>(m_chooseSection);
    m_choose->setTextFormat(Qt::PlainText);
    DesignKit::style(m_choose, DesignKit::ColorRole::secondaryLabel);
    chooseSection->addRow(m_choose);
    auto *detailColumn = new QVBoxLayout(m_detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(DesignKit::Spacing::wide);
    auto *tileSection = new FormSection;
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *thumb = new ScreensaverThumb;
    auto *thumbLayout = new QVBoxLayout(thumb);
    thumbLayout->addWidget(m_thumbIcon, 0, Qt::AlignCenter);
    header->addWidget(thumb, 0, Qt::AlignTop);
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(8);
    titleColumn->addWidget(m_title);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    DesignKit::style(m_summary, DesignKit::ColorRole::secondaryLabel);
    titleColumn->addWidget(m_summary);
    titleColumn->addStretch(1);
    header->addLayout(titleColumn, 1);
    tileSection->addRow(header);
    tileSection->addRow(m_controls);
    m_use->setObjectName(QStringLiteral("useScreensaver"));
    // Sends the installed AppInfo of the selected tile; a selected tile that is not installed
    // sends nothing.
    connect(m_use, &QPushButton::clicked, this, [this] {
        for (const Tile &tile : std::as_const(state().tiles)) {
            if (tile.package == m_selected && tile.installed)
                ask(m_actions.setScreensaver, std::nullopt, std::nullopt, *tile.installed);
        }
    });
    auto *useRow = new QHBoxLayout;
    useRow->addWidget(m_use);
    useRow->addStretch(1);
    tileSection->addRow(useRow);
    detailColumn->addWidget(tileSection);
    detailColumn->addWidget(m_details);
}

ScreensaversView::~ScreensaversView() = default;

// Runs on each new state. The list is rebuilt before its selection is reapplied, and the setting
// is refreshed before the detail.
void ScreensaversView::showState()
{
    m_bar->setConnected(state().connected);
    m_updateAll->setCount(state().updateCount, state().updateBusy);
    m_list->setItems(listItems());
    m_list->setSelectedId(m_selected);
    m_errors->setTexts(LibraryErrorSection::texts(state().appStoreError, std::nullopt, false));
    refreshSetting();
    refreshDetail();
}

// Changing the selection leaves the list items and the setting untouched.
void ScreensaversView::select(const std::optional<QString> &package)
{
    m_selected = package;
    m_list->setSelectedId(package);
    refreshDetail();
}

// Also sets the bar, so the bar matches when the filter comes from a caller rather than from the
// bar itself.
void ScreensaversView::setFilter(LibraryFilter filter)
{
    m_filter = filter;
    m_bar->setFilter(filter);
    m_list->setItems(listItems());
}

void ScreensaversView::setSearch(const QString &search)
{
    m_search = search;
    m_bar->setSearch(search);
    m_list->setItems(listItems());
}

// The first tile in list order that is installed and named in state().active; with several, the
// later ones never count as active.
const ScreensaversView::Tile *ScreensaversView::activeTile() const
{
    for (const Tile &tile : state().tiles) {
        if (tile.installed && state().active.contains(tile.package))
            return &tile;
    }
    return nullptr;
}

QList<LibraryListItem> ScreensaversView::listItems() const
{
    // Starts with the header. If no tile passes, only the header is left, so one line with the
    // empty text is added.
    QList<LibraryListItem> items{LibraryListItem::header(QStringLiteral("Screensavers"))};
    const Tile *active = activeTile();
    for (const Tile &tile : state().tiles) {
        const bool update = updateAvailable(tile);
        if (!passes(tile, m_filter, m_search, update))
            continue;
        LibraryRow row;
        row.id = tile.package;
        row.title = tile.name;
        if (tile.installed)
            row.caption = tile.version + (active == &tile ? QStringLiteral(" · In use") : QString());
        row.installed = tile.installed.has_value();
        row.busy = state().appBusy == tile.package;
        row.updateAvailable = update;
        row.iconUrl = tile.icon;
        items << LibraryListItem::of(row);
    }
    if (items.size() == 1)
        items << LibraryListItem::line(emptyText(m_filter, m_search, state().connected));
    return items;
}

void ScreensaversView::refreshSetting()
{
    const std::optional<DiveVezSession::ScreensaverConfig> &setting = state().setting;
    const Tile *active = activeTile();
    // The switch is checked only when a setting exists with the feature on. It accepts clicks only
    // when there is a setting and a screensaver in use.
    m_enabled->setChecked(setting && setting->featureEnabled);
    m_enabled->setEnabled(setting && active);

    const std::optional<QString> current = setting ? std::optional<QString>(setting->lockTime) : std::nullopt;
    const QList<LockChoice> choices = lockChoices(current);
    QStringList shownCodes;
    // The codes currently in the menu, compared below with the wanted ones.
    for (int i = 0; i < m_lockTime->count(); ++i)
        shownCodes << m_lockTime->itemData(i).toString();
    QStringList codes;
    for (const LockChoice &choice : choices)
        codes << choice.code;
    // Built again only when the choices change, so an open menu stays as it is.
    if (codes != shownCodes) {
        auto *menu = new QStandardItemModel(m_lockTime);
        for (const LockChoice &choice : choices) {
            // Without a lockTimeLabel callback the raw code is shown.
            auto *item = new QStandardItem(m_actions.lockTimeLabel ? m_actions.lockTimeLabel(choice.code) : choice.code);
            item->setData(choice.code, Qt::UserRole);
            // An unknown code stays visible as the current value but cannot be picked.
            if (!choice.known)
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            menu->appendRow(item);
        }
        m_lockTime->setModel(menu); // the menu's earlier model goes with this
    }
    // findData returns -1 when the code is not in the menu, which leaves no item selected.
    m_lockTime->setCurrentIndex(m_lockTime->findData(current.value_or(kScreensaverDefaultLockTime)));
    m_lockTime->setEnabled(setting.has_value());
    m_inUse->setValue(active ? active->name : QStringLiteral("None"));

    // The footer names the active screensaver and the labelled lock time when the feature is on.
    const QString label = setting && m_actions.lockTimeLabel ? m_actions.lockTimeLabel(setting->lockTime) : QString();
    m_setting->setFooter(setting && setting->featureEnabled
                             ? QStringLiteral("The bar starts ") + (active ? active->name : QStringLiteral("the screensaver"))
                                   + QStringLiteral(" after ") + label + QStringLiteral(" without a touch.")
                             : QStringLiteral("Off: the bar keeps showing its page. Choose a screensaver, press Use This "
                                              "Screensaver and switch it on."));
}

void ScreensaversView::refreshDetail()
{
    // The selected package may no longer be in the state; then the choose line shows instead of
    // the detail.
    const Tile *tile = nullptr;
    for (const Tile &candidate : std::as_const(state().tiles)) {
        if (candidate.package == m_selected) {
            tile = &candidate;
            break;
        }
    }
    m_chooseSection->setVisible(!tile);
    m_detail->setVisible(tile);
    if (!tile)
        return;
    // A tile that is not installed is never active, even if its package is named in
    // state().active.
    const bool active = tile->installed && activeTile() == tile;
    const bool update = updateAvailable(*tile);
    const std::optional<QString> stale =
        state().staleNotes.contains(tile->package) ? std::optional<QString>(state().staleNotes.value(tile->package)) : std::nullopt;
    m_thumbIcon->setUrl(tile->icon);
    m_thumbIcon->setTitle(tile->name);
    // Version shown: the installed one, else the catalogue's, else none.
    m_title->setValues(tile->name, tile->installed ? tile->version : (tile->store ? tile->store->versionName : QString()),
                       tag(*tile, active, update, stale));
    const bool summary = tile->store && !tile->store->summary.isEmpty();
    m_summary->setVisible(summary);
    m_summary->setText(summary ? tile->store->summary : QString());

    // Firmware apps and the active screensaver cannot be removed; the note explains which reason
    // applies.
    const bool system = tile->installed && tile->installed->systemApp;
    InstallControls::Values values;
    values.name = tile->name;
    values.installed = tile->installed.has_value();
    if (update && tile->store)
        values.updateTo = tile->store->versionName;
    values.busy = state().appBusy == tile->package;
    // Installing needs no app operation running, a connection, and either an installed app or a
    // catalogue entry.
    values.canInstall = !state().appBusy && state().connected && (tile->installed || tile->store);
    values.canRemove = !system && !active;
    if (system)
        values.note = QStringLiteral("Part of the firmware: it cannot be removed.");
    else if (active)
        values.note = QStringLiteral("In use: choose another screensaver before removing this one.");
    // The callbacks may run after this page is destroyed or the state is replaced, so they hold a
    // QPointer and copies of the values rather than the tile.
    QPointer<ScreensaversView> self(this);
    const QString package = tile->package;
    const QString name = tile->name;
    const std::optional<QString> installedPackage =
        tile->installed ? std::optional<QString>(tile->installed->packageName) : std::nullopt;
    m_controls->setValues(
        values,
        [self, package, name] {
            if (self && self->m_actions.installApp)
                self->m_actions.installApp(package, name);
        },
        [self, installedPackage, name] {
            // Named by the tile: the bar's own name of the app may be empty.
            if (self && installedPackage && self->m_actions.uninstallApp)
                self->m_actions.uninstallApp(*installedPackage, name);
        });
    // Hidden for tiles that are not installed and for the one already in use.
    m_use->setVisible(tile->installed && !active);
    m_use->setEnabled(!state().appBusy);
    m_details->setValues(tile->package, tile->store.has_value(), std::nullopt);
}

void ScreensaversView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only shows caused by the application refresh the page.
    if (event->spontaneous())
        return;
    if (m_actions.refresh)
        m_actions.refresh();
    // The state is read first so that a default selection can be taken from it: the active
    // screensaver, else the first tile.
    m_view.read();
    if (!m_selected) {
        if (const Tile *active = activeTile())
            m_selected = active->package;
        else if (!state().tiles.isEmpty())
            m_selected = state().tiles.first().package;
    }
    refresh();
}
