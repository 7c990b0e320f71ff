#pragma once

#include "window/SettingsTab.h"

#include <QWidget>

#include <functional>

class QTabWidget;
class SettingsPane;

// The settings window's content: a tab per SettingsTab with its pane, at the stored tab.
// The user's choice of tab is stored; the view's height follows the pane shown. The panes
// come bound from their maker; the view never sees what they show.
class SettingsWindowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 560;

    // Makes the pane of one tab, bound to what it shows.
    using PaneMaker = std::function<SettingsPane *(SettingsTab tab)>;

    explicit SettingsWindowView(const PaneMaker &makePane, QWidget *parent = nullptr);

    SettingsTab currentTab() const;
    void showTab(SettingsTab tab);
    QTabWidget *tabs() const { return m_tabs; }
    SettingsPane *pane(SettingsTab tab) const;

Q_SIGNALS:
    void tabChanged(SettingsTab tab);

private:
    void followTab(int index);
    void fitPane();

    QTabWidget *m_tabs;
};
