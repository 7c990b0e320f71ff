/*
 * Builds the page for one attached cube and ties the send action, the restart question and the
 * Wi-Fi sheet to the model. The constructor creates the status, twin, cards, switching and
 * maintenance sections, stacks them in a scrolling form in that order and puts the progress row
 * into the status section. Changes to the cube's progress, its last send time, the model's busy
 * state and the settings' themes all call showState. showState refreshes the progress row and
 * enables Send only when stateOf allows it. Showing the page selects its cube and, the first time,
 * follows the Wi-Fi sheet for its serial.
 */
#include "cube/DezeRudeView.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "cube/CubeCardsSection.h"
#include "cube/CubeMaintenanceSection.h"
#include "cube/CubeSwitchingSection.h"
#include "cube/CubeTwinSection.h"
#include "cube/VivoWiFiSheet.h"
#include "design/SymbolIcons.h"
#include "mainwindow/MaintenancePages.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/ProgressRow.h"
#include "views/Confirmation.h"
#include "views/ScrollingForm.h"

#include <QAction>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

// All three conditions must hold. With cards listed but a cube send in progress, canSend is false.
DezeRudeView::State DezeRudeView::stateOf(const AppModel &model, const AppSettings &settings)
{
    return State{!settings.vivoCards().isEmpty() && !model.cube().cubeProgress().isRunning() && !model.isWorking()};
}

// The maintenance section reads m_module.serial, which is already set because m_module is
// declared, and so initialised, before m_maintenance.
DezeRudeView::DezeRudeView(AppModel &model, AppSettings &settings, AttachedModule module, QWidget *parent)
    : PageView(NavItem::dezeRude, parent)
    , m_model(model)
    , m_settings(settings)
    , m_module(std::move(module))
    , m_send(new QAction(SymbolIcons::icon(u"arrow.up.circle"_symbol), QStringLiteral("Send to Cube"), this))
    , m_progress(new ProgressRow)
    , m_status(MaintenancePages::statusSection(DeviceStatusSection::Kind::cube, model, settings))
    , m_twin(new CubeTwinSection(model, settings))
    , m_cards(new CubeCardsSection(model, settings))
    , m_switching(new CubeSwitchingSection(model, settings))
    , m_maintenance(new CubeMaintenanceSection(model, m_module.serial))
{
    setSubtitle(QStringLiteral("Up to %1 cards, one at a time").arg(CubeArea::maxCubeCards));

    m_send->setObjectName(QStringLiteral("sendToCube"));
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Window context lets Ctrl+Return send from any widget of the page's window, not only the
    // focused one.
    m_send->setShortcutContext(Qt::WindowShortcut);
    m_send->setToolTip(QStringLiteral("Draw the cards, upload them as one package and show card 1 (Ctrl+Return)"));
    connect(m_send, &QAction::triggered, this, &DezeRudeView::send);
    setPrimaryAction(m_send);

    auto *refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("refreshCube"));
    // Refresh reads the cube again through the maintenance section, which holds the serial.
    connect(refresh, &QAction::triggered, m_maintenance, &CubeMaintenanceSection::refresh);
    setRefreshAction(refresh);

    m_status->setExtra(m_progress);
    QVBoxLayout *form = ScrollingForm::install(this);
    // Sections appear top to bottom in this order, with the stretch keeping them at the top.
    for (QWidget *section : std::initializer_list<QWidget *>{m_status, m_twin, m_cards, m_switching, m_maintenance})
        form->addWidget(section);
    form->addStretch(1);

    connect(m_maintenance, &CubeMaintenanceSection::restartRequested, this, &DezeRudeView::askToRestart);

    CubeArea &cube = model.cube();
    connect(&cube, &CubeArea::cubeProgressChanged, this, &DezeRudeView::showState);
    connect(&cube, &CubeArea::lastCubeSentAtChanged, this, &DezeRudeView::showState);
    connect(&model, &AppModel::isWorkingChanged, this, &DezeRudeView::showState);
    connect(&settings, &AppSettings::vivoThemesChanged, this, &DezeRudeView::showState);
    // Sets the progress row and the action's enabled state before any signal arrives.
    showState();
}

DezeRudeView::~DezeRudeView() = default;

void DezeRudeView::showState()
{
    const CubeArea &cube = m_model.cube();
    m_progress->setState(ProgressRow::State{cube.cubeProgress(), cube.lastCubeSentAt(), QStringLiteral("Sent"),
                                            QStringLiteral("Not sent yet.")});
    m_send->setEnabled(stateOf(m_model, m_settings).canSend);
}

void DezeRudeView::send()
{
    // The shortcut of a disabled action does nothing; a call from elsewhere is held to the same.
    if (!stateOf(m_model, m_settings).canSend)
        return;
    m_model.cube().sendToCube(&m_settings);
}

void DezeRudeView::askToRestart()
{
    // While a question is open, a second request is ignored; the QPointer turns null once the box
    // is destroyed.
    if (m_restartQuestion)
        return;
    const Confirmation::Question question{
        QStringLiteral("Restart the cube?"),
        QStringLiteral("The cube goes dark for about 20 seconds and comes back on its current card."),
        QStringLiteral("Restart"),
    };
    // The restart runs only in the callback, which the confirmation calls on "Restart".
    m_restartQuestion = Confirmation::ask(this, question, [this] { m_model.maintenance().restartCube(m_module.serial); });
}

void DezeRudeView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, change nothing
    // here.
    if (event->spontaneous())
        return;
    // Cube actions elsewhere in the application address the cube of the page in view.
    m_model.setSelectedModuleSerial(m_module.serial);
    // The sheet is followed from the first showing on, so that a flag already set opens it
    // over the window the page is in.
    if (!m_followsWiFiSheet) {
        m_followsWiFiSheet = true;
        // The serial is copied so the callback keeps no pointer to the page.
        const QString serial = m_module.serial;
        VivoWiFiSheet::follow(m_model, this, [serial] { return std::optional<QString>(serial); });
    }
}
