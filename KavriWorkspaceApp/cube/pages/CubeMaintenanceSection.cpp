/*
 * Builds the cube's maintenance section: a two-segment On/Off control for the screen, the Wi-Fi
 * line, a row of action buttons, an offline note and, below the section, a footer with a
 * link-style button. Every button asks through Actions, except Restart, which emits
 * restartRequested. showState sets which segment is checked, the screen help, the Wi-Fi text,
 * whether Set Wi-Fi is enabled and whether the offline note shows, all from each State the binding
 * delivers.
 */
#include "cube/pages/CubeMaintenanceSection.h"

#include "design/DesignKit.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The gap between the footer's question and its link-style button.
constexpr int kCubeMaintenanceFooterGap = 4;
} // namespace

CubeMaintenanceSection::CubeMaintenanceSection(Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_section(new FormSection(QStringLiteral("Maintenance"), this))
    , m_screenOn(new QPushButton(QStringLiteral("On"), this))
    , m_screenOff(new QPushButton(QStringLiteral("Off"), this))
    , m_screenHelp(new QLabel(this))
    , m_wifi(new QLabel(this))
    , m_refresh(new QPushButton(QStringLiteral("Refresh"), this))
    , m_setWiFi(new QPushButton(QStringLiteral("Set Cube Wi\u2011Fi…"), this))
    , m_fixScreen(new QPushButton(QStringLiteral("Fix Black Screen"), this))
    , m_testPicture(new QPushButton(QStringLiteral("Send Test Picture"), this))
    , m_restart(new QPushButton(QStringLiteral("Restart Cube…"), this))
    , m_launcher(new QPushButton(QStringLiteral("Restart the bar launcher in Bar System"), this))
    , m_offline(new StatusLabel(QStringLiteral("The cube fetches its cards over 2.4 GHz Wi\u2011Fi. If it stays “still connecting”, "
                                               "send the same Wi\u2011Fi once more."),
                                StatusKind::info, this))
{
    setObjectName(QStringLiteral("cubeMaintenance"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);

    auto *form = new QFormLayout;
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A QButtonGroup is exclusive by default, so checking one segment unchecks the other, both on
    // a click and when showState sets it.
    auto *screen = new QButtonGroup(this);
    for (QPushButton *segment : {m_screenOn, m_screenOff}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        screen->addButton(segment);
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    form->addRow(QStringLiteral("Cube screen"), segments);
    DesignKit::style(m_screenHelp, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    // The help text goes in a row with an empty label, so it sits under the segments in the value
    // column.
    form->addRow(QString(), m_screenHelp);
    DesignKit::style(m_wifi, DesignKit::ColorRole::secondaryLabel);
    // Network names come from the cube: never read as markup.
    m_wifi->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Wi\u2011Fi"), m_wifi);
    m_section->addRow(form);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(DesignKit::Spacing::regular);
    for (QPushButton *button : {m_refresh, m_setWiFi, m_fixScreen, m_testPicture, m_restart}) {
        // Without autoDefault, focusing one of these buttons does not make it the button Enter
        // presses in a surrounding dialog.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    m_section->addRow(buttons);
    m_section->addRow(m_offline);

    // Ctrl+R is the page's refresh action, which runs refresh(): the key means one thing.
    m_refresh->setToolTip(DesignKit::toolTip(QStringLiteral("Ask the cube again what it shows and which Wi\u2011Fi it is on (Ctrl+R)")));
    m_fixScreen->setToolTip(DesignKit::toolTip(QStringLiteral("Turns the screen on and points the cube at card 1.")));
    m_testPicture->setToolTip(
        DesignKit::toolTip(QStringLiteral("Uploads a test pattern: a quick way to see whether uploads reach the cube.")));

    // The footer goes into the outer layout after m_section, so it sits below the section rather
    // than inside it.
    auto *footer = new QWidget(this);
    auto *footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(0, 0, 0, 0);
    footerLine->setSpacing(kCubeMaintenanceFooterGap);
    auto *question = new QLabel(QStringLiteral("Uploads still failing?"), footer);
    DesignKit::style(question, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    footerLine->addWidget(question);
    // Flat, with a pointing-hand cursor and the accent colour, so the button reads as a link in
    // the footer line.
    m_launcher->setFlat(true);
    m_launcher->setAutoDefault(false);
    m_launcher->setCursor(Qt::PointingHandCursor);
    DesignKit::style(m_launcher, DesignKit::FontRole::callout, DesignKit::ColorRole::accent);
    footerLine->addWidget(m_launcher);
    footerLine->addStretch(1);
    layout->addWidget(footer);

    connect(m_screenOn, &QPushButton::clicked, this, [this] { ask(m_actions.setScreen, true); });
    connect(m_screenOff, &QPushButton::clicked, this, [this] { ask(m_actions.setScreen, false); });
    connect(m_refresh, &QPushButton::clicked, this, &CubeMaintenanceSection::refresh);
    connect(m_setWiFi, &QPushButton::clicked, this, [this] { ask(m_actions.showWiFiSheet); });
    connect(m_fixScreen, &QPushButton::clicked, this, [this] { ask(m_actions.fixScreen); });
    connect(m_testPicture, &QPushButton::clicked, this, [this] { ask(m_actions.sendTestPicture); });
    // Restart does not go through Actions; it is raised as the section's signal, and whoever
    // connects to it decides what follows.
    connect(m_restart, &QPushButton::clicked, this, &CubeMaintenanceSection::restartRequested);
    connect(m_launcher, &QPushButton::clicked, this, [this] { ask(m_actions.openBarSystem); });
    // Binding comes last, once every widget showState touches and every connection exists.
    m_view.bind(binding);
}

CubeMaintenanceSection::~CubeMaintenanceSection() = default;

QString CubeMaintenanceSection::wifiText() const
{
    const State &s = m_view.state();
    // Until the cube has reported its network, the line says so instead of showing a name.
    if (!s.wifi)
        return QStringLiteral("Not read yet");
    // The bar's own hotspot is named as such, never by its network name.
    const QString name = s.wifi->ssid.startsWith(QLatin1String("AndroidAP")) ? QStringLiteral("DiveVez hotspot") : s.wifi->ssid;
    // Worked case: ssid "Home" gives "Home · " followed by the state's label. A state not read yet
    // is passed on as nullopt, so label() decides the text for that case.
    return name + QStringLiteral(" · ")
        + DiveVezSession::CubeWiFiState::label(s.wifiState ? std::optional<qint64>(*s.wifiState) : std::nullopt);
}

void CubeMaintenanceSection::refresh()
{
    ask(m_actions.refresh);
}

void CubeMaintenanceSection::showState()
{
    const State &s = m_view.state();
    // Only an explicit false counts as off; true or an unread value both check On.
    const bool off = s.screenOn == OptionalBool(false);
    // A state not read yet shows "On".
    m_screenOn->setChecked(!off);
    m_screenOff->setChecked(off);
    m_screenHelp->setText(off ? QStringLiteral("The screen stays off until you switch it on here.") : QString());
    // The help row is hidden when the screen counts as on, so it leaves no empty line under the
    // segments.
    m_screenHelp->setVisible(off);
    m_wifi->setText(wifiText());
    // Set Wi-Fi is greyed out while the State says the section is working.
    m_setWiFi->setEnabled(!s.working);
    m_offline->setVisible(s.offline);
}
