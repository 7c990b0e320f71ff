#include "window/SettingsWindow.h"
#include "core/AppLogging.h"

#include "design/DesignKit.h"
#include "views/Footnote.h"
#include "design/SymbolIcons.h"
#include "app/WindowOpener.h"
#include "window/SingleWindow.h"

#include <QLoggingCategory>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kWindowWidth = 560;
constexpr int kPlaceholderHeight = 220;
constexpr int kPaneInset = 20;
constexpr int kTabSymbol = 16;

// Stands in a tab until its pane is built.
QWidget *placeholderPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setFixedHeight(kPlaceholderHeight);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(kPaneInset, kPaneInset, kPaneInset, kPaneInset);
    layout->addWidget(new Footnote(QStringLiteral("There is nothing to set here yet."), pane));
    layout->addStretch(1);
    return pane;
}
} // namespace

SettingsWindow::SettingsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settings"));
    setFixedWidth(kWindowWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(kTabSymbol, kTabSymbol));
    for (SettingsTab tab : SettingsTabs::all())
        // A tab reads "&" as a mnemonic mark; "Location & Units" shows its ampersand.
        m_tabs->addTab(placeholderPane(m_tabs), SymbolIcons::icon(SettingsTabs::symbol(tab)),
                       QString(SettingsTabs::title(tab)).replace(u'&', QStringLiteral("&&")));
    showTab(SettingsTabs::stored());
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::followTab);
}

void SettingsWindow::open(std::optional<SettingsTab> tab)
{
    if (tab) {
        SettingsTabs::store(*tab);
        if (SettingsWindow *window = instance())
            window->showTab(*tab);
    }
    if (WindowOpener::open(WindowOpener::Window::settings))
        return;
    showWindow();
}

void SettingsWindow::showWindow()
{
    SingleWindow<SettingsWindow>::bringForward([] {
        auto *window = new SettingsWindow;
        qCDebug(lcSettingsWindow) << "opened at" << SettingsTabs::rawValue(window->currentTab());
        return window;
    });
}

SettingsWindow *SettingsWindow::instance()
{
    return SingleWindow<SettingsWindow>::instance();
}

SettingsTab SettingsWindow::currentTab() const
{
    return SettingsTabs::all().value(m_tabs->currentIndex(), SettingsTab::general);
}

void SettingsWindow::showTab(SettingsTab tab)
{
    m_tabs->setCurrentIndex(int(SettingsTabs::all().indexOf(tab)));
    setWindowTitle(SettingsTabs::title(tab));
}

void SettingsWindow::followTab(int index)
{
    const SettingsTab tab = SettingsTabs::all().value(index, SettingsTab::general);
    SettingsTabs::store(tab);
    setWindowTitle(SettingsTabs::title(tab));
}
