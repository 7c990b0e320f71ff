#pragma once

#include "core/NavItem.h"

#include <QKeySequence>
#include <QList>
#include <QWidget>

class QAction;

// The base of every page of the main window's detail pane. Besides its content a page has a
// subtitle, shown beside the window's title; items for the window's toolbar, shown there
// while the page is; and at most one refresh action, which Ctrl+R runs only while the page
// is shown in the active window and the action is enabled. A page with a refresh action
// gives no other control Ctrl+R (a filter bar's refresh button, for one), so the key always
// means one thing. Pages are built by the router's page factory (ModelBinding).
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(NavItem page, QWidget *parent = nullptr);

    NavItem page() const { return m_page; }

    // Empty for none.
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);

    // The page's toolbar items in order; they belong to the page and go with it.
    QList<QAction *> toolbarActions() const { return m_toolbarActions; }
    void addToolbarAction(QAction *action);

    // The page's prominent toolbar item (Publish, Send): drawn filled in the accent colour,
    // with its title beside its symbol; its shortcut works while the page is shown. Null
    // until the page sets one; it is one of the toolbar items too.
    QAction *primaryAction() const { return m_primary; }
    void setPrimaryAction(QAction *action);

    // Null until the page sets one. It may be one of the toolbar items as well.
    QAction *refreshAction() const { return m_refresh; }
    // Gives `action` (now the page's) the refresh key, scoped to this page.
    void setRefreshAction(QAction *action);
    static QKeySequence refreshKey();

Q_SIGNALS:
    void subtitleChanged(const QString &subtitle);
    void toolbarActionsChanged();

private:
    NavItem m_page;
    QString m_subtitle;
    QList<QAction *> m_toolbarActions;
    QAction *m_refresh = nullptr;
    QAction *m_primary = nullptr;
};
