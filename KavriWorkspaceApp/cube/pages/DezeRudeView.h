#pragma once

#include "core/StateTypes.h"
#include "cube/pages/CubeCardsSection.h"
#include "cube/pages/CubeMaintenanceSection.h"
#include "cube/pages/CubeSwitchingSection.h"
#include "cube/pages/CubeTwinSection.h"
#include "foundation/StepProgress.h"
#include "protocol/AttachedModule.h"
#include "views/PageView.h"
#include "views/StateView.h"

#include <QPointer>

#include <functional>

class DeviceStatusSection;
class ProgressRow;
class QMessageBox;

// The page of one picture cube: its device status with the progress of the last send, a
// live twin of what it shows, the cards that go to it, how it switches between them and its
// repairs. "Send to Cube" (Ctrl+Return) sends the cards; Ctrl+R reads the cube again. The
// page shows a State and asks through Actions; its sections come bound in its Parts. It
// keeps nothing of its own.
class DezeRudeView : public PageView
{
    Q_OBJECT
public:
    struct State {
        bool canSend = false;  // cards listed, no send running, no longer operation
        StepProgress progress; // of the last send
        OptionalTime lastSentAt;
    };
    struct Actions {
        std::function<void()> send;
        std::function<void()> restartCube;
        // The page came on screen: cube actions elsewhere address the page's cube.
        std::function<void()> selectModule;
        // Opens the cube's Wi-Fi sheet over `host` whenever it is asked for.
        std::function<void(QWidget *host)> followWiFiSheet;
    };
    using Binding = ViewBinding<State, Actions>;
    // The page's sections, each with its own binding.
    struct Parts {
        std::function<DeviceStatusSection *()> status;
        CubeTwinSection::Binding twin;
        CubeCardsSection::Binding cards;
        CubeSwitchingSection::Binding switching;
        CubeMaintenanceSection::Binding maintenance;
    };

    DezeRudeView(AttachedModule module, Binding binding, Parts parts, QWidget *parent = nullptr);
    ~DezeRudeView() override;

    const AttachedModule &module() const { return m_module; }

    // Sends the cards, unless sending is disabled.
    void send();
    // Asks whether to restart the cube; restarts it only on "Restart".
    void askToRestart();

    QAction *sendAction() const { return m_send; }
    DeviceStatusSection *statusSection() const { return m_status; }
    ProgressRow *progressRow() const { return m_progress; }
    CubeTwinSection *twinSection() const { return m_twin; }
    CubeCardsSection *cardsSection() const { return m_cards; }
    CubeSwitchingSection *switchingSection() const { return m_switching; }
    CubeMaintenanceSection *maintenanceSection() const { return m_maintenance; }
    // The restart question while it is open.
    QMessageBox *restartQuestion() const { return m_restartQuestion; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showState();

    const AttachedModule m_module;
    const Actions m_actions;
    StateView<State> m_view;
    QAction *m_send;
    ProgressRow *m_progress;
    DeviceStatusSection *m_status;
    CubeTwinSection *m_twin;
    CubeCardsSection *m_cards;
    CubeSwitchingSection *m_switching;
    CubeMaintenanceSection *m_maintenance;
    QPointer<QMessageBox> m_restartQuestion;
    bool m_followsWiFiSheet = false;
};
