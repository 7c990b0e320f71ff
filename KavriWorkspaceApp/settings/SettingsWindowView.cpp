/*
 * Builds one tab per SettingsTab, each holding the pane the maker returns, or a
 * GeneralSettingsPane when no maker is given. Keeps the view's height equal to the tab bar plus
 * the shown pane's own height. The first tab shown comes from SettingsTabs::stored. Each later
 * switch is stored, refits the height and is passed on as tabChanged.
 */
#include "settings/SettingsWindowView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "settings/GeneralSettingsPane.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kSettingsTabSymbol = 16;
} // namespace

SettingsWindowView::SettingsWindowView(const PaneMaker &makePane, QWidget *parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
{
    setFixedWidth(width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(kSettingsTabSymbol, kSettingsTabSymbol));
    for (SettingsTab tab : SettingsTabs::all())
        // A tab reads "&" as a mnemonic mark; "Location & Units" shows its ampersand.
        m_tabs->addTab(makePane ? makePane(tab) : new GeneralSettingsPane, SymbolIcons::icon(SettingsTabs::symbol(tab)),
                       DesignKit::mnemonicFree(SettingsTabs::title(tab)));
    // The tab is shown and fitted before the signal is connected, so opening the window neither
    // stores the tab again nor emits tabChanged.
    showTab(SettingsTabs::stored());
    fitPane();
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindowView::followTab);
}

SettingsTab SettingsWindowView::currentTab() const
{
    // An index outside the list, such as -1 when there are no tabs, reads as the general tab.
    return SettingsTabs::all().value(m_tabs->currentIndex(), SettingsTab::general);
}

void SettingsWindowView::showTab(SettingsTab tab)
{
    m_tabs->setCurrentIndex(int(SettingsTabs::all().indexOf(tab)));
}

SettingsPane *SettingsWindowView::pane(SettingsTab tab) const
{
    return qobject_cast<SettingsPane *>(m_tabs->widget(int(SettingsTabs::all().indexOf(tab))));
}

void SettingsWindowView::followTab(int index)
{
    const SettingsTab tab = SettingsTabs::all().value(index, SettingsTab::general);
    SettingsTabs::store(tab);
    fitPane();
    Q_EMIT tabChanged(tab);
}

void SettingsWindowView::fitPane()
{
    // The tab bar and the pane's own height; the other panes do not count.
    const SettingsPane *shown = pane(currentTab());
    // A tab whose widget is not a SettingsPane takes the general pane's height.
    const int paneHeight = shown ? shown->paneHeight() : GeneralSettingsPane::height;
    setFixedHeight(m_tabs->tabBar()->sizeHint().height() + paneHeight);
}
