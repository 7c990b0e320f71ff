/*
 * Places the given content beside an ActivityList in a horizontal splitter and owns the action
 * that toggles the panel. The toggle does not change visibility itself. It emits
 * showActivityRequested with the opposite state, and the panel follows only when refresh() reads
 * the source's bool. When the panel becomes visible, openAtIdealWidth sets the splitter sizes. If
 * the host is still too narrow, the width stays pending and is tried again from resizeEvent.
 */
#include "mainwindow/sidebar/ActivityInspectorHost.h"

#include "design/SymbolIcons.h"
#include "mainwindow/sidebar/ActivityList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QSplitter>

#include <algorithm>

namespace {
constexpr int kPanelMinWidth = 220;
constexpr int kPanelIdealWidth = 260;
constexpr int kPanelMaxWidth = 380;
} // namespace

ActivityInspectorHost::ActivityInspectorHost(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_list(new ActivityList(m_splitter))
    , m_toggle(new QAction(SymbolIcons::icon(u"sidebar.trailing"_symbol), QStringLiteral("Activity"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // Neither side can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->insertWidget(0, content);
    // When the window grows, the extra width goes to the content and the panel keeps its size.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_list->setMinimumWidth(kPanelMinWidth);
    m_list->setMaximumWidth(kPanelMaxWidth);
    // The panel starts hidden; the refresh below shows it if the source asks for it.
    m_list->hide();

    m_toggle->setObjectName(QStringLiteral("toggleActivity"));
    m_toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    m_toggle->setShortcutContext(Qt::WindowShortcut);
    connect(m_toggle, &QAction::triggered, this, [this] { Q_EMIT showActivityRequested(!isPanelShown()); });
    refresh();
}

void ActivityInspectorHost::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

bool ActivityInspectorHost::isPanelShown() const
{
    return !m_list->isHidden();
}

void ActivityInspectorHost::refresh()
{
    // With no source set, the panel counts as hidden.
    const bool show = m_source && m_source();
    if (show != isPanelShown()) {
        m_list->setVisible(show);
        // Hiding clears the pending flag, so a panel closed before it got its width is not resized
        // later.
        m_widthPending = show;
        if (show)
            openAtIdealWidth();
    }
    m_toggle->setToolTip(show ? QStringLiteral("Hide Activity (Ctrl+Alt+I)")
                              : QStringLiteral("Show Activity: what Quillmor did, newest first (Ctrl+Alt+I)"));
}

void ActivityInspectorHost::openAtIdealWidth()
{
    // Taken from the content. A panel shown before the window has its size (it was open
    // when the application last quit) gets it at the first resize that leaves room.
    const int total = m_splitter->width();
    if (!m_widthPending || total <= kPanelIdealWidth + m_splitter->handleWidth())
        return;
    m_widthPending = false;
    // The page keeps what it needs to show its text; the panel gives way down to its least.
    const int pageNeeds = m_splitter->widget(0)->minimumSizeHint().width();
    // The panel gets what is left after the handle and the content's minimum, held between 220 and
    // 260. For a total of 1000 with a 5 px handle: content needing 600 leaves 395, which becomes
    // 260. Content needing 800 leaves 195, which becomes 220, and the content then gets 775.
    const int panel = std::clamp(total - m_splitter->handleWidth() - pageNeeds, kPanelMinWidth, kPanelIdealWidth);
    m_splitter->setSizes({total - panel - m_splitter->handleWidth(), panel});
}

void ActivityInspectorHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each resize tries the pending width again; once the width is set, this returns at once.
    openAtIdealWidth();
}

QString ActivityInspectorHost::toggleName(bool panelShown)
{
    return panelShown ? QStringLiteral("Hide Activity") : QStringLiteral("Show Activity");
}
