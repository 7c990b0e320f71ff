/*
 * Assembles the cube page: Send to Cube becomes the primary action, Refresh drives the maintenance
 * section's refresh, and the five sections are stacked in a scrolling form with the send progress
 * placed inside the status section. showState enables Send and fills the progress row. A restart
 * travels from the maintenance section's signal through a confirmation to restartCube. Each show
 * not coming from the window system selects this page's cube, and the first such show also starts
 * following the Wi-Fi sheet.
 */
#include "cube/pages/DezeRudeView.h"

#include "cube/CubeArea.h"
#include "design/SymbolIcons.h"
#include "views/Confirmation.h"
#include "views/DeviceStatusSection.h"
#include "views/ScrollingForm.h"
#include "views/rows/ProgressRow.h"

#include <QAction>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

DezeRudeView::DezeRudeView(AttachedModule module, Binding binding, Parts parts, QWidget *parent)
    : PageView(NavItem::dezeRude, parent)
    , m_module(std::move(module))
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_send(new QAction(SymbolIcons::icon(u"arrow.up.circle"_symbol), QStringLiteral("Send to Cube"), this))
    , m_progress(new ProgressRow)
    , m_status(parts.status())
    , m_twin(new CubeTwinSection(std::move(parts.twin)))
    , m_cards(new CubeCardsSection(std::move(parts.cards)))
    , m_switching(new CubeSwitchingSection(std::move(parts.switching)))
    , m_maintenance(new CubeMaintenanceSection(std::move(parts.maintenance)))
{
    setSubtitle(QStringLiteral("Up to %1 cards, one at a time").arg(CubeArea::maxCubeCards));

    m_send->setObjectName(QStringLiteral("sendToCube"));
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // A window shortcut, so Ctrl+Return sends from any widget in the window that holds the page.
    m_send->setShortcutContext(Qt::WindowShortcut);
    m_send->setToolTip(QStringLiteral("Draw the cards, upload them as one package and show card 1 (Ctrl+Return)"));
    connect(m_send, &QAction::triggered, this, &DezeRudeView::send);
    setPrimaryAction(m_send);

    auto *refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("refreshCube"));
    // The toolbar's Refresh reads the cube the same way as the maintenance section's own button.
    connect(refresh, &QAction::triggered, m_maintenance, &CubeMaintenanceSection::refresh);
    setRefreshAction(refresh);

    m_status->setExtra(m_progress);
    QVBoxLayout *form = ScrollingForm::install(this);
    // The list's order is the order on screen, top to bottom.
    for (QWidget *section : std::initializer_list<QWidget *>{m_status, m_twin, m_cards, m_switching, m_maintenance})
        form->addWidget(section);
    form->addStretch(1);

    connect(m_maintenance, &CubeMaintenanceSection::restartRequested, this, &DezeRudeView::askToRestart);

    m_view.bind(binding);
}

DezeRudeView::~DezeRudeView() = default;

void DezeRudeView::showState()
{
    const State &s = m_view.state();
    m_progress->setState(ProgressRow::State{s.progress, s.lastSentAt, QStringLiteral("Sent"), QStringLiteral("Not sent yet.")});
    m_send->setEnabled(s.canSend);
}

void DezeRudeView::send()
{
    // The shortcut of a disabled action does nothing; a call from elsewhere is held to the
    // same, as things stand now.
    m_view.refresh();
    if (!m_view.state().canSend)
        return;
    ask(m_actions.send);
}

void DezeRudeView::askToRestart()
{
    // The QPointer turns null once the dialog is destroyed, so a second request while the question
    // exists does nothing.
    if (m_restartQuestion)
        return;
    const Confirmation::Question question{
        QStringLiteral("Restart the cube?"),
        QStringLiteral("The cube goes dark for about 20 seconds and comes back on its current card."),
        QStringLiteral("Restart"),
    };
    // restartCube is asked only from the confirmation's callback.
    m_restartQuestion = Confirmation::ask(this, question, [this] { ask(m_actions.restartCube); });
}

void DezeRudeView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only a
    // show caused by the application counts as coming into view.
    if (event->spontaneous())
        return;
    // Cube actions elsewhere in the application address the cube of the page in view.
    ask(m_actions.selectModule);
    // The sheet is followed from the first showing on, so that a flag already set opens it
    // over the window the page is in.
    if (!m_followsWiFiSheet) {
        // The flag is set before asking, so the sheet is followed once per page, however often it
        // shows.
        m_followsWiFiSheet = true;
        ask(m_actions.followWiFiSheet, this);
    }
}
