/*
 * Shows a read-only page built from a State that a source function returns. setSource stores the
 * function and calls refresh; refresh pulls a fresh State; rebuild then throws away the previous
 * content widget and lays out a status section plus a section for each device the State reports.
 * The static text helpers turn State fields into row text and need no view instance. One QTimer
 * redraws only the "Last used" label. rebuild, showEvent and hideEvent start and stop it, so it
 * runs only while the page is visible and that label exists.
 */
#include "publishing/pages/ControlsView.h"

#include "design/DesignKit.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One row of a section: the label, its value on the right.
QWidget *controlsValueRow(const QString &label, const QString &value, QLabel **valueLabel = nullptr)
{
    // Zero margins keep the row's label and value flush with the section's other rows; the stretch
    // pushes the value to the right edge.
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    auto *shown = new QLabel(value, row);
    shown->setTextFormat(Qt::PlainText);
    // The "value" object name and the "row-" plus label name give every row the same findable
    // structure; the hand-built Speakers warning row in rebuild copies both names.
    shown->setObjectName(QStringLiteral("value"));
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(shown);
    row->setObjectName(QStringLiteral("row-") + label);
    // The optional out-parameter hands back the value label so the caller can restyle it or keep
    // it for later updates, as rebuild does for m_lastUsed.
    if (valueLabel)
        *valueLabel = shown;
    return row;
}

} // namespace

ControlsView::ControlsView(Actions actions, QWidget *parent)
    : PageView(NavItem::controls, parent)
    , m_actions(std::move(actions))
{
    m_form = ScrollingForm::install(this);
    // The timer is connected once here; everything else only starts or stops it, at
    // lastUsedRedrawMs (5000 ms).
    m_tick.setInterval(lastUsedRedrawMs);
    connect(&m_tick, &QTimer::timeout, this, &ControlsView::redrawLastUsed);
}

void ControlsView::setSource(std::function<State()> source)
{
    m_source = std::move(source);
    refresh();
}

void ControlsView::refresh()
{
    // With no source the call does nothing, so the view stays empty until setSource has run.
    if (!m_source)
        return;
    m_state = m_source();
    rebuild();
}

// Parts are joined in fixed order: both flags give "DaziRov and RozEzu", one flag gives its name
// alone, and neither gives an empty subtitle.
QString ControlsView::subtitleFor(bool hasKnob, bool hasDot)
{
    QStringList parts;
    if (hasKnob)
        parts << QStringLiteral("DaziRov");
    if (hasDot)
        parts << QStringLiteral("RozEzu");
    return parts.join(QStringLiteral(" and "));
}

QString ControlsView::lastUsedText(const OptionalTime &at, const QDateTime &now)
{
    if (!at)
        return QStringLiteral("Not yet");
    // Whole seconds, truncated, with a time later than now clamped to 0. For example, a push
    // 12,900 ms before now gives 12900 / 1000 = 12, so "12 s ago".
    return QString::number(std::max<qint64>(0, at->msecsTo(now) / 1000)) + QStringLiteral(" s ago");
}

QString ControlsView::speakersText(const State &state)
{
    // The checks run in order: a missing sound server wins over a missing volume control, and only
    // then is a number shown.
    if (!state.soundServer)
        return QStringLiteral("No sound server is running (PulseAudio or PipeWire), so the knob has no speakers to turn.");
    if (!state.deviceVolume)
        return state.speakers + QStringLiteral(" has no volume control. Choose other speakers in the desktop's sound settings.");
    // The knob's last pushed volume takes precedence over the device's own. With lastKnobVolume 40
    // and deviceVolume 55, the text ends in "· 40 %".
    const int volume = state.lastKnobVolume ? int(*state.lastKnobVolume) : *state.deviceVolume;
    return state.speakers + QStringLiteral(" · ") + QString::number(volume) + QStringLiteral(" %");
}

void ControlsView::rebuild()
{
    setSubtitle(subtitleFor(m_state.hasKnob, m_state.hasDot));
    // Deleting the old content also removes it from the form layout. m_lastUsed pointed into that
    // content, so it is cleared before anything can write to it. On the first call m_content is
    // null and the delete does nothing.
    delete m_content;
    m_lastUsed = nullptr;
    m_content = new QWidget;
    auto *sections = new QVBoxLayout(m_content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(DesignKit::Spacing::wide);
    // Inserting at index 0 keeps the content above the stretch. The count is 1 only on the first
    // build, when the stretch is not there yet, so exactly one stretch is ever added.
    m_form->insertWidget(0, m_content);
    if (m_form->count() == 1)
        m_form->addStretch(1);

    auto *status = new FormSection;
    status->setObjectName(QStringLiteral("statusSection"));
    if (m_state.published) {
        status->addRow(new StatusLabel(QStringLiteral("Active while the Quillmor page is on the bar."), StatusKind::ok));
    } else {
        auto *line = new QHBoxLayout;
        line->addWidget(new StatusLabel(QStringLiteral("Not active yet: publish the Quillmor page once."), StatusKind::attention));
        line->addStretch(1);
        auto *open = new QPushButton(QStringLiteral("Open DiveVez"));
        open->setObjectName(QStringLiteral("openDiveVez"));
        // Actions may leave the callback empty, so the button then does nothing.
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_actions.openDiveVezPage)
                m_actions.openDiveVezPage();
        });
        line->addWidget(open);
        status->addRow(line);
    }
    status->setFooter(QStringLiteral("The bindings are fixed for now. They reach the bar with every Publish on the DiveVez page."));
    sections->addWidget(status);

    if (m_state.hasKnob) {
        auto *knob = new FormSection(QStringLiteral("DaziRov"));
        knob->setObjectName(QStringLiteral("knobSection"));
        knob->addRow(controlsValueRow(QStringLiteral("Turn"), QStringLiteral("Computer volume")));
        knob->addRow(controlsValueRow(QStringLiteral("Press"), QStringLiteral("Play / pause in the music player")));
        // With no volume control the Speakers value becomes an attention StatusLabel instead of a
        // plain label, but the row keeps the same object names that controlsValueRow gives.
        if (!m_state.deviceVolume) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("row-Speakers"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new QLabel(QStringLiteral("Speakers"), row));
            line->addStretch(1);
            auto *warning = new StatusLabel(speakersText(m_state), StatusKind::attention, row);
            warning->setObjectName(QStringLiteral("value"));
            line->addWidget(warning);
            knob->addRow(row);
        } else {
            QLabel *value = nullptr;
            knob->addRow(controlsValueRow(QStringLiteral("Speakers"), speakersText(m_state), &value));
            DesignKit::style(value, DesignKit::ColorRole::secondaryLabel);
        }
        // m_lastUsed is captured here so the timer can rewrite just this label without a rebuild.
        knob->addRow(controlsValueRow(QStringLiteral("Last used"), lastUsedText(m_state.lastVolumePushAt, Timing::now()), &m_lastUsed));
        sections->addWidget(knob);
    }

    if (m_state.hasDot) {
        auto *keys = new FormSection(QStringLiteral("RozEzu"));
        keys->setObjectName(QStringLiteral("keySection"));
        keys->addRow(controlsValueRow(QStringLiteral("Key 1"), QStringLiteral("Cube: previous card")));
        keys->addRow(controlsValueRow(QStringLiteral("Key 2"), QStringLiteral("Cube: next card")));
        keys->addRow(controlsValueRow(QStringLiteral("Hold key 3"), QStringLiteral("Bar: Standard page")));
        // The note appears only when no cube is attached, since keys 1 and 2 act on the cube.
        if (!m_state.hasCube) {
            auto *noCube = new StatusLabel(QStringLiteral("No DezeRude found: keys 1 and 2 do nothing until one is attached."), StatusKind::info);
            noCube->setObjectName(QStringLiteral("noCube"));
            keys->addRow(noCube);
        }
        keys->setFooter(QStringLiteral("Keys 1 and 2 are the two round keys; key 3 is the long one."));
        sections->addWidget(keys);
    }
    // The timer runs only while the page is visible and a knob section with its "Last used" label
    // exists; a refresh that drops the knob stops it.
    if (isVisible() && m_lastUsed)
        m_tick.start();
    else
        m_tick.stop();
}

// Each tick calls the whole source but copies only the push time, leaving the rest of m_state as
// the last rebuild saw it.
void ControlsView::redrawLastUsed()
{
    // The bar's volume pushes announce nothing: read the time of the last one again.
    if (m_source)
        m_state.lastVolumePushAt = m_source().lastVolumePushAt;
    if (m_lastUsed)
        m_lastUsed->setText(lastUsedText(m_state.lastVolumePushAt, Timing::now()));
}

void ControlsView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Redrawing at once on show avoids showing text up to 5 s stale before the first tick.
    redrawLastUsed();
    if (m_lastUsed)
        m_tick.start();
}

void ControlsView::hideEvent(QHideEvent *event)
{
    PageView::hideEvent(event);
    // Stopping on hide means no ticks, and no source calls, while the page is not shown.
    m_tick.stop();
}
