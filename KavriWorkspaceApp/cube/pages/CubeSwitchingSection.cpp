/*
 * Builds the switching form: a radio group for the modes and a row of checkable segments for the
 * offered intervals, both keyed by id so that a click hands the mode or the seconds straight to
 * Actions. showState, run by the StateView, checks the matching buttons, enables the interval row
 * and the footer only in timed mode and shows the running line. It remembers the last mode it
 * showed, so only a real change of mode reaches followMode, which stops the rotation or sends the
 * cards while the section is on screen.
 */
#include "cube/pages/CubeSwitchingSection.h"

#include "design/DesignKit.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One radio button per entry; int(mode) becomes the button's id in m_modes, which is how showState
// and modeButton find it again.
struct CubeSwitchingModeChoice {
    const char *label;
    AppSettings::SwitchMode mode;
};

// The order here is the order of the radio buttons from top to bottom.
constexpr CubeSwitchingModeChoice kCubeSwitchingModes[] = {
    {"Stay on one card", AppSettings::SwitchMode::stay},
    {"Switch automatically", AppSettings::SwitchMode::timed},
    {"Only with the RozEzu or the bar's button", AppSettings::SwitchMode::button},
};

// This value is one of the seconds in intervals(); showState dereferences
// m_intervals->button(shownSeconds(...)) without a null check, so it must stay one of them.
constexpr int kCubeSwitchingFallbackSeconds = 30;

} // namespace

const QList<CubeSwitchingSection::Interval> &CubeSwitchingSection::intervals()
{
    // The seconds double as button ids in m_intervals, so no two entries may share a value.
    static const QList<Interval> list{
        {QStringLiteral("15 s"), 15}, {QStringLiteral("30 s"), 30}, {QStringLiteral("1 min"), 60}, {QStringLiteral("3 min"), 180}};
    return list;
}

int CubeSwitchingSection::shownSeconds(qint64 stored)
{
    // An exact match keeps the stored value: 60 gives 60, while 45 or 0 gives 30.
    for (const Interval &interval : intervals()) {
        if (interval.seconds == stored)
            return interval.seconds;
    }
    return kCubeSwitchingFallbackSeconds;
}

CubeSwitchingSection::CubeSwitchingSection(Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_section(new FormSection(QStringLiteral("Switching"), this))
    , m_modes(new QButtonGroup(this))
    , m_intervals(new QButtonGroup(this))
    , m_intervalRow(new QWidget(this))
    , m_running(new StatusLabel(QString(), StatusKind::info, this))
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
    // Each button's id is int(choice.mode), so idClicked delivers a value that converts back to
    // the mode.
    for (const CubeSwitchingModeChoice &choice : kCubeSwitchingModes) {
        auto *button = new QRadioButton(QString::fromUtf8(choice.label), modeRow);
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
        // The id is the interval in seconds, so idClicked passes seconds with no lookup.
        m_intervals->addButton(segment, interval.seconds);
        intervalLine->addWidget(segment);
    }
    intervalLine->addStretch(1);
    m_section->addRow(m_intervalRow);
    m_section->addRow(m_running);
    m_section->setFooter(QStringLiteral("Timed switching runs on this computer, so Quillmor must be running."));

    // idClicked comes only from a click, not from setChecked, so the checks made in showState are
    // never written back to the settings.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) { ask(m_actions.setMode, AppSettings::SwitchMode(mode)); });
    // The setter saves the settings.
    connect(m_intervals, &QButtonGroup::idClicked, this, [this](int seconds) { ask(m_actions.setSeconds, seconds); });
    m_view.bind(binding);
}

CubeSwitchingSection::~CubeSwitchingSection() = default;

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
    const State &s = m_view.state();
    const bool timed = s.mode == AppSettings::SwitchMode::timed;
    // Checking one button in an exclusive group unchecks the others; a mode without a button
    // leaves the group as it was.
    if (QAbstractButton *button = m_modes->button(int(s.mode)))
        button->setChecked(true);
    // One segment is always selected; the stored value stays until the user picks one.
    m_intervals->button(shownSeconds(s.seconds))->setChecked(true);
    // Outside timed mode the row stays visible with its segment checked, only disabled.
    m_intervalRow->setEnabled(timed);
    m_running->setVisible(s.running);
    // The text shows the stored seconds, not the segment: with 45 stored it reads "every 45 s"
    // while the 30 s segment is checked.
    m_running->setText(QStringLiteral("Switching every %1 s · now: %2").arg(QString::number(s.seconds), s.currentLabel));
    // The card label is user text, so it is never read as markup.
    m_running->textLabel()->setTextFormat(Qt::PlainText);
    if (m_section->footer())
        m_section->footer()->setVisible(timed);
    // The settings announce every assignment: only a change of the mode counts.
    const std::optional<AppSettings::SwitchMode> last = std::exchange(m_lastMode, s.mode);
    if (last && *last != s.mode)
        followMode(s.mode);
}

void CubeSwitchingSection::followMode(AppSettings::SwitchMode mode)
{
    // Only on screen.
    if (!isVisible())
        return;
    const State &s = m_view.state();
    // Stay and button modes both end a rotation that this computer runs.
    if (mode != AppSettings::SwitchMode::timed) {
        if (s.running)
            ask(m_actions.stopRotation);
        return;
    }
    // Timed mode starts the rotation only by sending again, and only when cards went out from here
    // before and none is running yet.
    if (!s.running && s.packageSent)
        ask(m_actions.send);
}
