#pragma once

#include "window/SettingsTab.h"

#include <QWidget>

#include <optional>

class QTabWidget;

// The one settings window with a tab per SettingsTab. Everything that sends the user to a
// setting opens it through SettingsWindow::open, at a chosen tab or at the tab shown last.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // Stores the tab (none: the last one shown stays), switches an open window to it, then
    // brings the window forward: through the application's window opener when it has an
    // action for Settings, else showWindow().
    static void open(std::optional<SettingsTab> tab = std::nullopt);
    // Shows the one window at the stored tab, creating it when none is open, and raises it.
    static void showWindow();
    // The open window; null while none is open.
    static SettingsWindow *instance();

    SettingsTab currentTab() const;
    void showTab(SettingsTab tab);
    QTabWidget *tabs() const { return m_tabs; }

private:
    explicit SettingsWindow(QWidget *parent = nullptr);
    void followTab(int index);

    QTabWidget *m_tabs;
};
