#include "settings/SettingsWindowView.h"

#include "core/AppModel.h"
#include "design/SymbolIcons.h"
#include "foundation/WireLog.h"
#include "settings/BarsSettingsPane.h"
#include "settings/DebugBridgeSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/LocationSettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/SettingsBinding.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kSettingsTabSymbol = 16;

SettingsPane *makeSettingsPane(SettingsTab tab, AppModel &model, AppSettings &settings)
{
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettingsPane;
    case SettingsTab::location:
        return new LocationSettingsPane(settings);
    case SettingsTab::bars: {
        auto *pane = new BarsSettingsPane;
        SettingsBinding::bindBars(*pane, model);
        return pane;
    }
    case SettingsTab::debugBridge: {
        auto *pane = new DebugBridgeSettingsPane;
        SettingsBinding::bindDebugBridge(*pane, model, settings);
        return pane;
    }
    case SettingsTab::privacy: {
        auto *pane = new PrivacySettingsPane(WireLog::shared(), SettingsBinding::activity(model));
        SettingsBinding::bindPrivacy(*pane->section(), model);
        return pane;
    }
    }
    return new GeneralSettingsPane;
}
} // namespace

SettingsWindowView::SettingsWindowView(AppModel &model, AppSettings &settings, QWidget *parent)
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
        m_tabs->addTab(makeSettingsPane(tab, model, settings), SymbolIcons::icon(SettingsTabs::symbol(tab)),
                       QString(SettingsTabs::title(tab)).replace(u'&', QStringLiteral("&&")));
    showTab(SettingsTabs::stored());
    fitPane();
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindowView::followTab);
}

SettingsTab SettingsWindowView::currentTab() const
{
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
    const int paneHeight = shown ? shown->paneHeight() : GeneralSettingsPane::height;
    setFixedHeight(m_tabs->tabBar()->sizeHint().height() + paneHeight);
}
