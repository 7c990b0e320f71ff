#include "window/SettingsWindow.h"
#include "core/AppLogging.h"

#include "settings/SettingsBinding.h"
#include "settings/SettingsWindowView.h"
#include "window/SingleWindow.h"
#include "window/WindowOpener.h"

#include <QLoggingCategory>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(AppModel &model, AppSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_view(new SettingsWindowView(SettingsBinding::panes(model, settings), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes the view's size: its width, and the height of the pane shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);
    followTab(m_view->currentTab());
    connect(m_view, &SettingsWindowView::tabChanged, this, &SettingsWindow::followTab);
}

void SettingsWindow::open(std::optional<SettingsTab> tab)
{
    if (tab) {
        SettingsTabs::store(*tab);
        if (SettingsWindow *window = instance())
            window->showTab(*tab);
    }
    if (!WindowOpener::open(WindowOpener::Window::settings))
        qCWarning(lcSettingsWindow) << "no settings window yet: the application has not declared it";
}

void SettingsWindow::showWindow(AppModel &model, AppSettings &settings)
{
    SingleWindow<SettingsWindow>::bringForward(
        [&model, &settings] {
            auto *window = new SettingsWindow(model, settings);
            qCDebug(lcSettingsWindow) << "opened at" << SettingsTabs::rawValue(window->currentTab());
            return window;
        },
        [](SettingsWindow *shown) { shown->showTab(SettingsTabs::stored()); });
}

SettingsWindow *SettingsWindow::instance()
{
    return SingleWindow<SettingsWindow>::instance();
}

SettingsTab SettingsWindow::currentTab() const
{
    return m_view->currentTab();
}

void SettingsWindow::showTab(SettingsTab tab)
{
    m_view->showTab(tab);
}

QTabWidget *SettingsWindow::tabs() const
{
    return m_view->tabs();
}

void SettingsWindow::followTab(SettingsTab tab)
{
    setWindowTitle(SettingsTabs::title(tab));
}
