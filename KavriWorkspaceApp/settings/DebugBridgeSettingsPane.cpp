/*
 * Builds the Debug Bridge tab: three AdbStepRows with a message line and the Refresh, Keep On and
 * Turn On over USB buttons, then a firewall section with a switch, a status line and a details
 * text. setState() derives the steps from the AdbStatus through AdbStep::steps() and uses steps 2
 * and 3 to enable buttons. firewallLine() turns the firewall state into a kind and a sentence. The
 * first showing asks for a check once; everything else is a signal for the code that owns the
 * pane.
 */
#include "settings/DebugBridgeSettingsPane.h"

#include "core/shared/AdbBridge.h"
#include "settings/AdbStep.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"
#include "window/HelpButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

DebugBridgeSettingsPane::DebugBridgeSettingsPane(QWidget *parent)
    : SettingsPane(height, parent)
    , m_message(new StatusLabel(QString(), StatusKind::attention))
    , m_refresh(new QPushButton(QStringLiteral("Refresh")))
    , m_keepOn(new QPushButton(QStringLiteral("Keep On After Reboots")))
    , m_overUsb(new QPushButton(QStringLiteral("Turn On over USB")))
    , m_spinner(new Spinner)
    , m_firewallSwitch(new QCheckBox(QStringLiteral("Only this computer may connect to the bar")))
    , m_firewallStatus(new StatusLabel(QString(), StatusKind::info))
{
    FormSection *bridge = addSection(QStringLiteral("Debug bridge"));
    // Three rows, one for each step AdbStep::steps() returns; setState() fills them by index.
    for (int i = 0; i < 3; ++i) {
        auto *row = new AdbStepRow;
        bridge->addRow(row);
        m_steps << row;
    }
    bridge->addRow(m_message);
    m_keepOn->setToolTip(QStringLiteral("Sets the bar's ADB port to stay on and switches USB debugging on."));
    m_overUsb->setToolTip(QStringLiteral("For a bar that adb sees over USB: WiFi ADB on until its next reboot."));
    auto *controls = new QHBoxLayout;
    controls->addWidget(m_refresh);
    controls->addWidget(m_keepOn);
    controls->addWidget(m_overUsb);
    controls->addWidget(m_spinner);
    controls->addStretch(1);
    controls->addWidget(new HelpButton(HelpTopic::debugBridge));
    bridge->addRow(controls);
    bridge->setFooter(QStringLiteral("Needed for the Quillmor apps, Bar System and keeping the bar's screen on. Set up once."));

    FormSection *firewall = addSection(QStringLiteral("Bar firewall"));
    firewall->addRow(m_firewallSwitch);
    firewall->addRow(m_firewallStatus);
    auto *details = new DetailsDisclosure(QStringLiteral("Details"));
    details->addParagraph(QStringLiteral(
        "A firewall on the bar: on your home network only this computer may open connections to it (debug bridge, upload "
        "server and other services). The DezeRude's Wi\u2011Fi link, the bar apps' internet access and Quillmor's beacon "
        "keep working. The bar forgets the rules when it restarts; Quillmor sets them again when it reconnects. If this "
        "computer gets a different address and loses the bar, restart the bar."));
    firewall->addRow(details);
    firewall->setFooter(QStringLiteral("While WiFi ADB is on, anyone on your network can open a shell on the bar. This closes it."));

    connect(m_refresh, &QPushButton::clicked, this, &DebugBridgeSettingsPane::checkRequested);
    connect(m_keepOn, &QPushButton::clicked, this, &DebugBridgeSettingsPane::keepOnRequested);
    connect(m_overUsb, &QPushButton::clicked, this, &DebugBridgeSettingsPane::overUsbRequested);
    // Bound to clicked, which user presses emit but setChecked() does not.
    connect(m_firewallSwitch, &QCheckBox::clicked, this, &DebugBridgeSettingsPane::firewallFlipped);
    setState({});
}

QString DebugBridgeSettingsPane::toolTip(const AdbStatus &status)
{
    if (status.adbPath)
        return *status.adbPath;
    // The command of the sentence shown where no tool is found: "adb not found — <command>."
    QString command = AdbBridge::missingToolText().section(QStringLiteral(" \u2014 "), 1);
    if (command.endsWith(QLatin1Char('.')))
        command.chop(1);
    return command;
}

DebugBridgeSettingsPane::FirewallLine DebugBridgeSettingsPane::firewallLine(const BarFirewallState &firewall,
                                                                            const std::optional<bool> &wifi)
{
    switch (firewall.kind) {
    case BarFirewallState::Kind::on:
        return {StatusKind::ok, QStringLiteral("On: the bar accepts connections only from ") + firewall.text + QLatin1Char('.')};
    case BarFirewallState::Kind::failed:
        return {StatusKind::failed, firewall.text};
    case BarFirewallState::Kind::off:
        return {StatusKind::attention, QStringLiteral("Off: every device on your network can reach the bar's debug bridge.")};
    case BarFirewallState::Kind::unknown:
        break;
    }
    // In the unknown state, with WiFi ADB on, the firewall is still being read; otherwise it
    // cannot be read at all. An unknown WiFi state counts as off.
    return {StatusKind::info, wifi.value_or(false) ? QStringLiteral("Checking…") : QStringLiteral("Needs the debug bridge.")};
}

void DebugBridgeSettingsPane::setState(const State &state)
{
    m_state = state;
    const QList<AdbStep> steps = AdbStep::steps(state.adb);
    // Stops at the shorter list, though both hold three entries.
    for (int i = 0; i < m_steps.size() && i < steps.size(); ++i)
        m_steps.at(i)->setStep(steps.at(i));
    // Only the first row, the tool step, gets the path or the install command.
    m_steps.first()->setToolTip(toolTip(state.adb));

    m_message->setVisible(state.adb.message.has_value());
    m_message->setText(state.adb.message.value_or(QString()));

    const bool found = state.adb.adbPath.has_value();
    // steps() always yields three entries, so indexes 1 and 2 exist.
    const bool accepted = steps.at(1).done;
    m_refresh->setEnabled(!state.busy);
    // Keep On is offered only once the bar accepts this computer and the bridge does not yet stay
    // on.
    m_keepOn->setEnabled(accepted && !steps.at(2).done);
    m_overUsb->setVisible(!state.adb.usbSerials.isEmpty());
    // Shown only when adb sees a bar over USB, and usable only when the tool itself was found.
    m_overUsb->setEnabled(found);
    m_spinner->setVisible(state.busy);

    {
        // Keeps the switch's own change signals quiet while it mirrors the stored wish, so only
        // the user's clicks count as flips.
        const QSignalBlocker quiet(m_firewallSwitch);
        m_firewallSwitch->setChecked(state.firewallWanted);
    }
    // The switch works only while WiFi ADB is known to be on.
    m_firewallSwitch->setEnabled(state.adb.wifi.value_or(false));
    const FirewallLine line = firewallLine(state.firewall, state.adb.wifi);
    m_firewallStatus->setKind(line.kind);
    m_firewallStatus->setText(line.text);
}

void DebugBridgeSettingsPane::showEvent(QShowEvent *event)
{
    SettingsPane::showEvent(event);
    // One automatic check, the first time the pane is seen before any check ran; after that
    // the user presses Refresh.
    if (!m_checkedOnce && !m_state.adb.checkedAt) {
        // Set before asking, so later shows never ask again even if the check leaves checkedAt
        // empty.
        m_checkedOnce = true;
        Q_EMIT checkRequested();
    }
}
