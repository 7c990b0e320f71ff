#include "mainwindow/ContentView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/NoticeBanner.h"
#include "mainwindow/SheetPresenter.h"
#include "mainwindow/StatusStrip.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/connect/CertificateMismatchBanner.h"
#include "mainwindow/connect/ConnectionBadge.h"
#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "views/PageView.h"
#include "views/labels/ElidedLabel.h"
#include "window/HelpWindow.h"
#include "window/WindowOpener.h"

#include "views/AccentFillButtonStyle.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QStyle>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QUndoStack>

ContentView::ContentView(Binding binding, QWidget *parent)
    : QMainWindow(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_layout(new MainWindowLayout(this))
    , m_badge(new ConnectionBadge(this))
    , m_toolbar(new QToolBar(QStringLiteral("Toolbar"), this))
    , m_title(new QLabel(m_toolbar))
    , m_subtitle(new ElidedLabel(m_toolbar))
    , m_sheets(nullptr)
    , m_statusStrip(new StatusStrip(this))
    , m_mismatch(new CertificateMismatchBanner(this))
    , m_notices(new NoticeBanner(this))
{
    // MainWindow::find and friends know a main window by this prefix.
    setObjectName(QStringLiteral("main"));
    // The banner of a bar whose certificate changed stands above every page.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_notices);
    column->addWidget(m_mismatch);
    column->addWidget(m_layout, 1);
    setCentralWidget(central);
    buildToolbar();
    buildEditMenu();

    if (m_actions.bindParts)
        m_actions.bindParts(*this);
    statusBar()->addWidget(m_statusStrip, 1);
    if (m_actions.makeSheets)
        m_sheets = m_actions.makeSheets(this);

    connect(m_layout->router(), &DetailRouter::viewChanged, this, &ContentView::followDetail);
    m_view.bind(binding);
    followDetail();
    restoreSize();
}

void ContentView::restoreSize()
{
    // The content's own wish varies with what the first page holds; the window does not.
    const QByteArray stored = m_actions.defaults ? m_actions.defaults->value(geometryKey).toByteArray() : QByteArray();
    if (stored.isEmpty() || !restoreGeometry(stored))
        resize(defaultSize.expandedTo(minimumSizeHint()));
}

void ContentView::keepSize()
{
    if (isVisible() && m_actions.defaults)
        m_actions.defaults->setValue(geometryKey, saveGeometry());
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepSize();
}

void ContentView::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    keepSize();
}

void ContentView::buildToolbar()
{
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->toggleViewAction()->setVisible(false);
    // The page's title leads and its subtitle follows, as a title bar shows them: a subtitle
    // alone (a module's name, "DaziRov") would read as the name of the page.
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setContentsMargins(DesignKit::Spacing::regular, 0, DesignKit::Spacing::regular, 0);
    DesignKit::style(m_title, DesignKit::FontRole::headline);
    m_toolbar->addWidget(m_title);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    DesignKit::style(m_subtitle, DesignKit::ColorRole::secondaryLabel);
    // A shown subtitle takes the free width itself: the toolbar does not lay out again when
    // a label's text grows, so a fixed share would cut a later, longer subtitle short.
    m_subtitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_subtitleItem = m_toolbar->addWidget(m_subtitle);
    // The items sit at the trailing end, as the automatic placement puts them; without a
    // subtitle this spacer pushes them there.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_spacerItem = m_toolbar->addWidget(spacer);
    m_badgeItem = m_toolbar->addWidget(m_badge);
    m_toolbar->addAction(m_layout->inspector()->toggleAction());
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // One height for every page: tall enough for a page's primary action (its title beside
    // its symbol, on the accent fill), so the sidebar below stays put from page to page.
    QToolButton probe(m_toolbar);
    probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    probe.setIconSize(m_toolbar->iconSize());
    probe.setIcon(SymbolIcons::icon(u"arrow.up.circle"_symbol));
    probe.setText(QStringLiteral("Publish"));
    AccentFillButtonStyle::apply(&probe, true);
    const int frame = 2 * (m_toolbar->style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, m_toolbar)
                           + m_toolbar->style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_toolbar));
    m_toolbar->setFixedHeight(std::max(m_toolbar->sizeHint().height(), probe.sizeHint().height() + frame));
}

void ContentView::buildEditMenu()
{
    m_undo = new QUndoStack(this);
    m_undo->setObjectName(QStringLiteral("undoStack"));
    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    QAction *undo = m_undo->createUndoAction(m_editMenu, QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = m_undo->createRedoAction(m_editMenu, QStringLiteral("Redo"));
    redo->setObjectName(QStringLiteral("redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_editMenu->addAction(undo);
    m_editMenu->addAction(redo);
    // The keys work wherever the focus is in the window, menu bar shown or not.
    addAction(undo);
    addAction(redo);
}

QUndoStack *ContentView::undoStackOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *window = qobject_cast<const ContentView *>(w))
            return window->undoStack();
    }
    return nullptr;
}

void ContentView::showState()
{
    const State &s = m_view.state();
    setWindowTitle(NavItems::title(s.nav));
    m_title->setText(NavItems::title(s.nav));
    // The toolbar button is what screen readers reach; it says what pressing it does.
    if (QWidget *button = m_toolbar->widgetForAction(m_layout->inspector()->toggleAction()))
        button->setAccessibleName(ActivityInspectorHost::toggleName(s.showActivity));
}

void ContentView::followDetail()
{
    disconnect(m_pageSubtitle);
    disconnect(m_pageItemsChange);
    PageView *page = m_layout->router()->currentPage();
    if (page) {
        m_pageSubtitle = connect(page, &PageView::subtitleChanged, this, &ContentView::showSubtitle);
        m_pageItemsChange = connect(page, &PageView::toolbarActionsChanged, this, &ContentView::followPageItems);
    }
    showSubtitle(page ? page->subtitle() : QString());
    followPageItems();
}

void ContentView::showSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitleItem->setVisible(!subtitle.isEmpty());
    m_spacerItem->setVisible(subtitle.isEmpty());
}

void ContentView::followPageItems()
{
    // Items of a page already gone have left the toolbar with their page.
    for (const QPointer<QAction> &item : std::as_const(m_pageItems)) {
        if (item)
            m_toolbar->removeAction(item);
    }
    m_pageItems.clear();
    if (PageView *page = m_layout->router()->currentPage()) {
        for (QAction *item : page->toolbarActions()) {
            m_toolbar->insertAction(m_badgeItem, item);
            m_pageItems << item;
            if (item == page->primaryAction()) {
                if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(item))) {
                    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                    AccentFillButtonStyle::apply(button, true);
                }
            }
        }
    }
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        installWindowHooks();
}

void ContentView::installWindowHooks()
{
    WindowOpener *opener = WindowOpener::current();
    if (!opener)
        return;
    // The application declares its own action for a main window (one that also gives the
    // window its menus); this one serves where none is declared.
    if (!opener->hasOpenAction(WindowOpener::Window::main) && m_actions.openWindow)
        opener->setOpenAction(WindowOpener::Window::main, m_actions.openWindow);
    opener->setOpenAction(WindowOpener::Window::help, &HelpWindow::showWindow);
}
