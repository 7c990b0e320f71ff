#pragma once

#include <QWidget>

class ActivityInspectorHost;
class DetailRouter;
class QSplitter;
class SidebarView;

// The main window's content: the sidebar and the detail pane side by side, with the
// Activity panel on the trailing side. At least 760 × 480.
class MainWindowLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{760, 480};

    explicit MainWindowLayout(QWidget *parent = nullptr);

    SidebarView *sidebar() const { return m_sidebar; }
    DetailRouter *router() const { return m_router; }
    ActivityInspectorHost *inspector() const { return m_inspector; }
    QSplitter *split() const { return m_split; }

private:
    QSplitter *m_split;
    SidebarView *m_sidebar;
    DetailRouter *m_router;
    ActivityInspectorHost *m_inspector;
};
