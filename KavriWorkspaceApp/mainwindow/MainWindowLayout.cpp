/*
 * Puts the sidebar and the detail router into a horizontal splitter. That splitter is handed to
 * `ActivityInspectorHost`, which is the only widget in this widget's layout and holds the Activity
 * panel. The widget cannot shrink below `kMinimumSize`.
 */
#include "mainwindow/MainWindowLayout.h"

#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/sidebar/SidebarView.h"

#include <QHBoxLayout>
#include <QSplitter>

MainWindowLayout::MainWindowLayout(QWidget *parent)
    : QWidget(parent)
    , m_split(new QSplitter(Qt::Horizontal))
    , m_sidebar(new SidebarView(m_split))
    , m_router(new DetailRouter(m_split))
    , m_inspector(new ActivityInspectorHost(m_split, this))
{
    setObjectName(QStringLiteral("mainWindowLayout"));
    setMinimumSize(kMinimumSize);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inspector);
    m_split->setChildrenCollapsible(false);
    // Stretch 0 for the sidebar and 1 for the detail pane give any added width to the detail pane.
    // Neither pane can be collapsed to zero.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // The sidebar keeps its width when the window grows; the detail pane takes the rest.
    m_sidebar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_sidebar->setAutoFillBackground(true);
    m_sidebar->setBackgroundRole(QPalette::AlternateBase);
}
