#pragma once

#include "mainwindow/PageView.h"
#include "protocol/AttachedModule.h"

#include <QPointer>

class AppModel;
class AppSettings;
class CubeCardsSection;
class CubeMaintenanceSection;
class CubeSwitchingSection;
class CubeTwinSection;
class DeviceStatusSection;
class ProgressRow;
class QMessageBox;

// The page of one picture cube: its device status with the progress of the last send, a
// live twin of what it shows, the cards that go to it, how it switches between them and its
// repairs. "Send to Cube" (Ctrl+Return) sends the cards; Ctrl+R reads the cube again. The
// page shows the model's and the settings' values and keeps none of its own.
class DezeRudeView : public PageView
{
    Q_OBJECT
public:
    struct State {
        bool canSend = false; // cards listed, no send running, no model operation
        friend bool operator==(const State &, const State &) = default;
    };
    static State stateOf(const AppModel &model, const AppSettings &settings);

    DezeRudeView(AppModel &model, AppSettings &settings, AttachedModule module, QWidget *parent = nullptr);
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

    AppModel &m_model;
    AppSettings &m_settings;
    const AttachedModule m_module;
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
