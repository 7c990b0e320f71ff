#include "mainwindow/sidebar/SidebarView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "mainwindow/SettingsRow.h"
#include "mainwindow/sidebar/SidebarRowDelegate.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kMinWidth = 200;
constexpr int kIdealWidth = 230;
constexpr int kMaxWidth = 300;
constexpr int kChooserInsetX = 12;  // with the chooser's own padding: 18 from the edges
constexpr int kChooserInsetTop = 0;
constexpr int kChooserInsetBottom = 2;
constexpr int kSettingsInsetX = 12;
constexpr int kSettingsInsetY = 4;
constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 26;
constexpr int kIconSide = 16;

using Role = SidebarRowDelegate::Role;

// Takes the Find Modules row's clicks, focus and keys; the row under it draws its symbol
// and title as every other row's, so they line up.
class FindModulesOverlay final : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};
} // namespace

SidebarView::SidebarView(QWidget *parent)
    : QWidget(parent)
    , m_chooser(new BarChooser(this))
    , m_list(new QListWidget(this))
    , m_settingsRow(new SettingsRow(this))
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(kChooserInsetX, kChooserInsetTop, kChooserInsetX, kChooserInsetBottom);
    top->addWidget(m_chooser);
    layout->addLayout(top);

    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new SidebarRowDelegate(m_list));
    m_list->setIconSize(QSize(kIconSide, kIconSide));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(kSettingsInsetX, kSettingsInsetY, kSettingsInsetX, kSettingsInsetY);
    bottom->addWidget(m_settingsRow);
    layout->addLayout(bottom);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &SidebarView::followSelection);
    connect(m_chooser, &BarChooser::barChosen, this, &SidebarView::barChosen);
    refresh();
}

QSize SidebarView::sizeHint() const
{
    return {kIdealWidth, QWidget::sizeHint().height()};
}

void SidebarView::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void SidebarView::refresh()
{
    m_state = m_source ? m_source() : State{};
    m_chooser->setState(m_state.chooser);
    const QList<SidebarSection> sections = SidebarSections::build(m_state.chooser.selected.has_value(), m_state.modules);
    if (!m_built || sections != m_sections)
        rebuild(sections);
    if (m_findModules) {
        const QString text = m_state.isWorking ? QStringLiteral("Looking for Modules…") : QStringLiteral("Find Modules");
        m_findModules->setText(text);
        m_findModules->setEnabled(!m_state.isWorking);
        m_findModulesItem->setText(text);
        m_findModulesItem->setFlags(m_state.isWorking ? Qt::NoItemFlags : Qt::ItemIsEnabled);
    }
    selectCurrent();
}

void SidebarView::rebuild(const QList<SidebarSection> &sections)
{
    m_applying = true;
    m_sections = sections;
    m_built = true;
    m_findModules = nullptr;
    m_findModulesItem = nullptr;
    m_list->clear();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const SidebarSection &section = sections[i];
        if (!section.header.isEmpty() || i > 0) {
            auto *header = new QListWidgetItem(section.header, m_list);
            header->setFlags(Qt::ItemIsEnabled);
            header->setData(Role::KindRole, int(ItemKind::header));
            header->setSizeHint(QSize(0, section.header.isEmpty() ? Spacing::relaxed : kHeaderHeight));
            QFont font = DesignKit::font(DesignKit::FontRole::caption);
            font.setBold(true);
            header->setFont(font);
            header->setForeground(DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette()));
        }
        for (const SidebarRow &row : section.rows) {
            if (row.kind == SidebarRow::Kind::findModules)
                addFindModules();
            else
                addPageRow(row);
        }
    }
    m_applying = false;
}

void SidebarView::addPageRow(const SidebarRow &row)
{
    auto *item = new QListWidgetItem(NavItems::title(row.page), m_list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setSizeHint(QSize(0, kRowHeight));
    item->setData(Role::KindRole, int(ItemKind::page));
    item->setData(Role::PageRole, int(row.page));
    item->setData(Role::SymbolRole, NavItems::symbol(row.page));
    const bool asleep = row.module && !row.module->online;
    item->setData(Role::AsleepRole, asleep);
    item->setData(Qt::AccessibleTextRole, NavItems::title(row.page) + (asleep ? QStringLiteral(", asleep") : QString()));
    if (row.module)
        item->setToolTip(DesignKit::toolTip(QStringLiteral("Serial ") + row.module->serial));
}

void SidebarView::addFindModules()
{
    auto *item = new QListWidgetItem(QStringLiteral("Find Modules"), m_list);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(Role::KindRole, int(ItemKind::findModules));
    item->setData(Role::SymbolRole, QString(u"magnifyingglass"_symbol));
    item->setSizeHint(QSize(0, kRowHeight));
    m_findModulesItem = item;
    m_findModules = new FindModulesOverlay(m_list);
    m_findModules->setObjectName(QStringLiteral("findModules"));
    m_findModules->setCursor(Qt::PointingHandCursor);
    m_findModules->setText(QStringLiteral("Find Modules"));
    m_findModules->setToolTip(QStringLiteral("Tap the bar's screen first so the modules are awake."));
    connect(m_findModules, &QToolButton::clicked, this, &SidebarView::findModulesRequested);
    m_list->setItemWidget(item, m_findModules);
}

QListWidgetItem *SidebarView::rowOf(NavItem page) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (item->data(Role::KindRole).toInt() == int(ItemKind::page) && item->data(Role::PageRole).toInt() == int(page))
            return item;
    }
    return nullptr;
}

QStringList SidebarView::outline() const
{
    QStringList lines;
    for (const SidebarSection &section : m_sections) {
        QStringList titles;
        for (const SidebarRow &row : section.rows)
            titles << (row.kind == SidebarRow::Kind::findModules ? QStringLiteral("[Find Modules]") : NavItems::title(row.page));
        lines << section.header + QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    }
    return lines;
}

void SidebarView::selectCurrent()
{
    // A page without a row (its module is gone, or no bar is selected) highlights nothing.
    const QSignalBlocker block(m_list);
    QListWidgetItem *current = rowOf(m_state.nav);
    m_list->clearSelection();
    if (current) {
        m_list->setCurrentItem(current);
        current->setSelected(true);
    }
    m_list->viewport()->update();
}

void SidebarView::followSelection()
{
    if (m_applying)
        return;
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    if (chosen.size() == 1 && chosen.first()->data(Role::KindRole).toInt() == int(ItemKind::page)) {
        const auto page = NavItem(chosen.first()->data(Role::PageRole).toInt());
        if (page != m_state.nav) {
            Q_EMIT navChosen(page);
            return;
        }
    }
    // Clearing the selection is not a choice: the current page stays selected.
    selectCurrent();
}
