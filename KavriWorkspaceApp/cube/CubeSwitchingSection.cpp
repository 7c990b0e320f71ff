/*
 * Lets the user choose how the cube moves between cards and how often, writing each choice to the
 * settings and redrawing from them. Clicks in the two button groups call the settings' setters.
 * The settings' change signals and the cube area's running and current-card signals all lead back
 * to showState, which checks buttons and shows or hides rows from the current values. A mode
 * change also goes through modeChanged. If the mode really changed while the section is visible,
 * modeChanged stops a running rotation or sends the cards to start one.
 */
#include "cube/CubeSwitchingSection.h"

#include "core/AppModel.h"
#include "cube/CubeArea.h"
#include "design/DesignKit.h"
#include "views/Footnote.h"
#include "views/FormSection.h"
#include "views/StatusLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Pairs a radio button's text with the mode whose integer value becomes that button's id in the
// mode group.
struct CubeSwitchingModeChoice {
    const char *label;
    AppSettings::SwitchMode mode;
};

// Listed in the order the radio buttons appear, top to bottom.
constexpr CubeSwitchingModeChoice kCubeSwitchingModes[] = {
    {"Stay on one card", AppSettings::SwitchMode::stay},
    {"Switch automatically", AppSettings::SwitchMode::timed},
    {"Only with the RozEzu or the bar's button", AppSettings::SwitchMode::button},
};

// Must equal one of the offered seconds, because showState checks the interval button for it
// without a null test.
constexpr int kCubeSwitchingFallbackSeconds = 30;

} // namespace

// Built once on first call and shared; the seconds double as ids in the interval group, so they
// must stay distinct.
const QList<CubeSwitchingSection::Interval> &CubeSwitchingSection::intervals()
{
    static const QList<Interval> list{
        {QStringLiteral("15 s"), 15}, {QStringLiteral("30 s"), 30}, {QStringLiteral("1 min"), 60}, {QStringLiteral("3 min"), 180}};
    return list;
}

// Example: a stored 60 gives 60, while a stored 45 or 0 gives the fallback 30.
int CubeSwitchingSection::shownSeconds(qint64 stored)
{
    for (const Interval &interval : intervals()) {
        if (interval.seconds == stored)
            return interval.seconds;
    }
    return kCubeSwitchingFallbackSeconds;
}

CubeSwitchingSection::CubeSwitchingSection(AppModel &model, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_section(new FormSection(QStringLiteral("Switching"), this))
    , m_modes(new QButtonGroup(this))
    , m_intervals(new QButtonGroup(this))
    , m_intervalRow(new QWidget(this))
    , m_running(new StatusLabel(QString(), StatusKind::info, this))
    , m_lastMode(settings.vivoSwitchMode())
{
    setObjectName(QStringLiteral("cubeSwitching"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);

    auto *modeRow = new QWidget(this);
    auto *modeLine = new QHBoxLayout(modeRow);
    modeLine->setContentsMargins(0, 0, 0, 0);
    modeLine->addWidget(new QLabel(QStringLiteral("Mode"), modeRow), 0, Qt::AlignTop);
    auto *modeStack = new QVBoxLayout;
    for (const CubeSwitchingModeChoice &choice : kCubeSwitchingModes) {
        auto *button = new QRadioButton(QString::fromUtf8(choice.label), modeRow);
        // Each button's id is the mode's integer value, so the idClicked handler and modeButton
        // can turn ids back into modes.
        m_modes->addButton(button, int(choice.mode));
        modeStack->addWidget(button);
    }
    modeLine->addLayout(modeStack, 1);
    m_section->addRow(modeRow);

    auto *intervalLine = new QHBoxLayout(m_intervalRow);
    intervalLine->setContentsMargins(0, 0, 0, 0);
    intervalLine->setSpacing(0);
    intervalLine->addWidget(new QLabel(QStringLiteral("Every"), m_intervalRow));
    intervalLine->addSpacing(DesignKit::Spacing::regular);
    for (const Interval &interval : intervals()) {
        auto *segment = new QPushButton(interval.label, m_intervalRow);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // QButtonGroup is exclusive by default, so checking one segment unchecks the others.
        m_intervals->addButton(segment, interval.seconds);
        intervalLine->addWidget(segment);
    }
    intervalLine->addStretch(1);
    m_section->addRow(m_intervalRow);
    m_section->addRow(m_running);
    m_section->setFooter(QStringLiteral("Timed switching runs on this computer, so Quillmor must be running."));

    // The clicked id is cast straight back to a mode, which holds because the ids were set from
    // the modes above.
    connect(m_modes, &QButtonGroup::idClicked, this,
            [this](int mode) { m_settings.setVivoSwitchMode(AppSettings::SwitchMode(mode)); });
    // The setter saves the settings.
    connect(m_intervals, &QButtonGroup::idClicked, this, [this](int seconds) { m_settings.setVivoSeconds(seconds); });
    // Mode changes go to modeChanged, which redraws and may also start or stop the rotation; the
    // other signals only redraw.
    connect(&m_settings, &AppSettings::vivoSwitchModeChanged, this, &CubeSwitchingSection::modeChanged);
    connect(&m_settings, &AppSettings::vivoSecondsChanged, this, &CubeSwitchingSection::showState);
    connect(&m_model.cube(), &CubeArea::themeRunningChanged, this, &CubeSwitchingSection::showState);
    connect(&m_model.cube(), &CubeArea::currentThemeLabelChanged, this, &CubeSwitchingSection::showState);
    // Draws the stored values once before any signal arrives.
    showState();
}

CubeSwitchingSection::~CubeSwitchingSection() = default;

// Null if no button carries that mode's id.
QRadioButton *CubeSwitchingSection::modeButton(AppSettings::SwitchMode mode) const
{
    return qobject_cast<QRadioButton *>(m_modes->button(int(mode)));
}

QPushButton *CubeSwitchingSection::intervalButton(int seconds) const
{
    return qobject_cast<QPushButton *>(m_intervals->button(seconds));
}

void CubeSwitchingSection::showState()
{
    const AppSettings::SwitchMode mode = m_settings.vivoSwitchMode();
    const bool timed = mode == AppSettings::SwitchMode::timed;
    if (QAbstractButton *button = m_modes->button(int(mode)))
        button->setChecked(true);
    // One segment is always selected; the stored value stays until the user picks one.
    m_intervals->button(shownSeconds(m_settings.vivoSeconds()))->setChecked(true);
    m_intervalRow->setEnabled(timed);
    CubeArea &cube = m_model.cube();
    // The running line shows only while the cube's theme rotation runs.
    m_running->setVisible(cube.themeRunning());
    // Shows the stored seconds, not the checked segment. A stored 45 reads "Switching every 45 s"
    // while the 30 segment is checked.
    m_running->setText(QStringLiteral("Switching every %1 s · now: %2")
                           .arg(QString::number(m_settings.vivoSeconds()), cube.currentThemeLabel()));
    // Plain text, so a card label containing markup is shown as typed.
    m_running->textLabel()->setTextFormat(Qt::PlainText);
    if (m_section->footer())
        m_section->footer()->setVisible(timed);
}

void CubeSwitchingSection::modeChanged()
{
    // m_lastMode starts as the mode read at construction, so the first signal compares against
    // that.
    const AppSettings::SwitchMode mode = m_settings.vivoSwitchMode();
    const bool changed = mode != m_lastMode;
    m_lastMode = mode;
    showState();
    // The setter signals also for the same value; only a change, and only on screen.
    if (!changed || !isVisible())
        return;
    CubeArea &cube = m_model.cube();
    // Any mode other than timed ends a rotation that is running on this computer.
    if (mode != AppSettings::SwitchMode::timed) {
        if (cube.themeRunning())
            cube.stopThemeRotation(&m_settings);
        return;
    }
    // Timed mode starts a rotation only if none runs and there are layer names to send.
    if (!cube.themeRunning() && !cube.vivoLayerNames().isEmpty())
        cube.sendToCube(&m_settings);
}
