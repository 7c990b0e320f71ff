#include "views/PageView.h"

#include <QAction>

PageView::PageView(NavItem page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
{
    setObjectName(NavItems::rawValue(page));
}

void PageView::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    Q_EMIT subtitleChanged(m_subtitle);
}

void PageView::addToolbarAction(QAction *action)
{
    action->setParent(this);
    m_toolbarActions << action;
    Q_EMIT toolbarActionsChanged();
}

QKeySequence PageView::refreshKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}

void PageView::setRefreshAction(QAction *action)
{
    if (m_refresh && m_refresh != action) {
        m_refresh->setShortcut({});
        removeAction(m_refresh);
    }
    m_refresh = action;
    action->setParent(this);
    action->setShortcut(refreshKey());
    // Held by the page itself: the key works while the page is visible in the active window,
    // wherever the focus is in it, and stops when the page is hidden or replaced.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
}

void PageView::setPrimaryAction(QAction *action)
{
    m_primary = action;
    // Held by the page, like the refresh key: its shortcut lives while the page is shown.
    addAction(action);
    addToolbarAction(action);
}
