#pragma once

#include "window/SettingsTab.h"

#include <QWidget>

#include <optional>

class AppModel;
class AppSettings;
class QTabWidget;
class SettingsWindowView;

// The one settings window with a tab per SettingsTab. Everything that sends the user to a
// setting opens it through SettingsWindow::open, at a chosen tab or at the tab shown last.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // Stores the tab (none: the last one shown stays), switches an open window to it, then
    // brings the window forward through the application's window opener, which hands the
    // window the model and the settings. Without an opener's action for Settings (before the
    // application declared its windows) only the tab is stored.
    static void open(std::optional<SettingsTab> tab = std::nullopt);
    // Shows the one window at the stored tab, creating it over `model` and `settings` when
    // none is open, and raises it.
    static void showWindow(AppModel &model, AppSettings &settings);
    // The open window; null while none is open.
    static SettingsWindow *instance();

    SettingsTab currentTab() const;
    void showTab(SettingsTab tab);
    QTabWidget *tabs() const;
    SettingsWindowView *view() const { return m_view; }

private:
    SettingsWindow(AppModel &model, AppSettings &settings, QWidget *parent = nullptr);
    void followTab(SettingsTab tab);

    SettingsWindowView *m_view;
};
