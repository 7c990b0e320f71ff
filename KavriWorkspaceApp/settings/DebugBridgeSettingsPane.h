#pragma once

#include "maintenance/AdbStatus.h"
#include "maintenance/BarFirewallState.h"
#include "settings/SettingsPane.h"
#include "views/labels/StatusKind.h"

#include <QList>

class AdbStepRow;
class QCheckBox;
class QPushButton;
class Spinner;
class StatusLabel;

// The Debug Bridge tab: the three setup steps of the bar's debug bridge with what the last
// check found, the actions that set it up, and the bar firewall's switch and state. It
// never runs the tool itself: it shows a State and asks through its signals.
class DebugBridgeSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 520;

    struct State {
        AdbStatus adb;
        bool busy = false;
        BarFirewallState firewall;
        bool firewallWanted = false; // the user's wish, from the settings
        friend bool operator==(const State &, const State &) = default;
    };
    struct FirewallLine {
        StatusKind kind;
        QString text;
    };

    explicit DebugBridgeSettingsPane(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    static FirewallLine firewallLine(const BarFirewallState &firewall, const std::optional<bool> &wifi);
    // The tooltip of the first step: the tool's path, or the command that installs it.
    static QString toolTip(const AdbStatus &status);

    QList<AdbStepRow *> stepRows() const { return m_steps; }
    StatusLabel *messageLabel() const { return m_message; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *keepOnButton() const { return m_keepOn; }
    QPushButton *overUsbButton() const { return m_overUsb; }
    Spinner *spinner() const { return m_spinner; }
    QCheckBox *firewallSwitch() const { return m_firewallSwitch; }
    StatusLabel *firewallStatus() const { return m_firewallStatus; }

Q_SIGNALS:
    void checkRequested();
    void keepOnRequested();
    void overUsbRequested();
    // The user flipped the firewall switch to `on`.
    void firewallFlipped(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    State m_state;
    bool m_checkedOnce = false;
    QList<AdbStepRow *> m_steps;
    StatusLabel *m_message;
    QPushButton *m_refresh;
    QPushButton *m_keepOn;
    QPushButton *m_overUsb;
    Spinner *m_spinner;
    QCheckBox *m_firewallSwitch;
    StatusLabel *m_firewallStatus;
};
