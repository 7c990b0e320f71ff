/*
 * A form section with a "Showing now" row, a Wi‑Fi row for cubes only, a holder for a page's extra
 * widgets, and a fault row with a message and an action button. setState stores the state and
 * updates the rows' values, colours and visibility. The PageLoop runs the refresh work while the
 * section is shown and stops when it is hidden.
 */
#include "views/DeviceStatusSection.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "protocol/DiveVezSession.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeviceStatusSection::WiFi DeviceStatusSection::wifiRow(const QString &ssid, bool offline, std::optional<qint64> stateCode)
{
    WiFi row;
    // An SSID beginning with "AndroidAP" is shown as the DiveVez hotspot; any other name is kept
    // as it is.
    row.name = ssid.startsWith(QLatin1String("AndroidAP")) ? QStringLiteral("DiveVez hotspot") : ssid;
    row.offline = offline;
    // When offline, the help names the cube's Wi‑Fi state from the last state code read.
    row.help = offline ? QStringLiteral("The cube is ") + DiveVezSession::CubeWiFiState::label(stateCode) + QLatin1Char('.')
                       : QStringLiteral("The cube is connected and can receive cards.");
    return row;
}

DeviceStatusSection::DeviceStatusSection(Kind kind, PageLoop::Work refresh, QWidget *parent)
    : FormSection(QString(), parent)
    , m_kind(kind)
    , m_loop(refreshSeconds, std::move(refresh))
    , m_showing(new ValueRow(QStringLiteral("Showing now")))
    , m_wifi(new ValueRow(QStringLiteral("Wi\u2011Fi")))
    , m_extraHolder(new QWidget)
    , m_extraLayout(new QVBoxLayout(m_extraHolder))
    , m_faultRow(new QWidget)
    , m_faultLabel(new StatusLabel(QString(), StatusKind::attention, m_faultRow))
    , m_faultButton(new QPushButton(m_faultRow))
{
    m_extraLayout->setContentsMargins(0, 0, 0, 0);
    auto *faultLayout = new QHBoxLayout(m_faultRow);
    faultLayout->setContentsMargins(0, 0, 0, 0);
    faultLayout->setSpacing(DesignKit::Spacing::relaxed);
    faultLayout->addWidget(m_faultLabel, 1, Qt::AlignTop);
    faultLayout->addWidget(m_faultButton, 0, Qt::AlignTop);
    connect(m_faultButton, &QPushButton::clicked, this, &DeviceStatusSection::faultActionPressed);

    addRow(m_showing);
    addRow(m_wifi);
    addRow(m_extraHolder);
    addRow(m_faultRow);
    // The Wi‑Fi, extra and fault rows stay hidden until a state or an extra widget calls for them.
    // The empty state clears the showing value.
    m_wifi->hide();
    m_extraHolder->hide();
    m_faultRow->hide();
    setState({});
}

void DeviceStatusSection::setState(const State &state)
{
    m_state = state;
    m_showing->setValue(state.showing);
    // A bar never shows the Wi‑Fi row, even if its state carries Wi‑Fi data.
    const bool showWiFi = m_kind == Kind::cube && state.wifi.has_value();
    m_wifi->setVisible(showWiFi);
    if (showWiFi) {
        // Offline turns the symbol and value orange and swaps in the warning symbol. The help text
        // goes into the tooltip.
        const DesignKit::ColorRole role = state.wifi->offline ? DesignKit::ColorRole::orange : DesignKit::ColorRole::secondaryLabel;
        m_wifi->setValue(state.wifi->name);
        m_wifi->setSymbol(state.wifi->offline ? u"wifi.exclamationmark"_symbol : u"wifi"_symbol);
        m_wifi->symbolView()->setColorRole(role);
        DesignKit::style(m_wifi->valueLabel(), role);
        m_wifi->setToolTip(DesignKit::toolTip(state.wifi->help));
    }
    // At most one fault is shown; clearing it hides the row and its button.
    m_faultRow->setVisible(state.fault.has_value());
    if (state.fault) {
        m_faultLabel->setText(state.fault->message);
        m_faultButton->setText(state.fault->actionTitle);
    }
}

void DeviceStatusSection::setExtra(QWidget *extra)
{
    // Each call appends to the holder, so extras accumulate rather than replace one another.
    m_extraLayout->addWidget(extra);
    m_extraHolder->show();
}

void DeviceStatusSection::showEvent(QShowEvent *event)
{
    FormSection::showEvent(event);
    // Refreshing runs only while the section is shown and stops in hideEvent.
    m_loop.start();
}

void DeviceStatusSection::hideEvent(QHideEvent *event)
{
    FormSection::hideEvent(event);
    m_loop.stop();
}
