/*
 * Shows a StepProgress in one of two forms: a row of step marks with titles and notes, plus a
 * failure line, or a single summary line with the time of the last success. formFor picks the form
 * from the state and the current time. rebuild throws away and recreates the whole content widget
 * on each call. msUntilSummary arms a single-shot timer so the steps give way to the summary on
 * time, and the static helpers work without a widget.
 */
#include "views/rows/ProgressRow.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "foundation/Timing.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

ProgressRow::ProgressRow(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("progressRow"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(DesignKit::Spacing::compact);
    // Single-shot, because each rebuild decides afresh whether to arm it again.
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &ProgressRow::rebuild);
    // The default state has no steps, so the row starts as a summary.
    rebuild();
}

void ProgressRow::setState(const State &state)
{
    m_state = state;
    rebuild();
}

ProgressRow::Form ProgressRow::formFor(const State &state, const QDateTime &now)
{
    const StepProgress &p = state.progress;
    if (p.steps.isEmpty())
        return Form::summary;
    // Steps stay for anything other than a finished success, and also while lastAt is unset.
    if (p.isRunning() || p.failure || !p.succeeded() || !state.lastAt)
        return Form::steps;
    // Example: finished 10000 ms before now is under keepStepsMs, so the steps stay; a success
    // with no finishedAt goes straight to the summary.
    if (p.finishedAt && p.finishedAt->msecsTo(now) < keepStepsMs)
        return Form::steps;
    return Form::summary;
}

std::optional<qint64> ProgressRow::msUntilSummary(const State &state, const QDateTime &now)
{
    const StepProgress &p = state.progress;
    // Mirrors formFor's conditions; a success without finishedAt has no deadline, so no timer is
    // needed.
    if (p.steps.isEmpty() || p.isRunning() || p.failure || !p.succeeded() || !state.lastAt || !p.finishedAt)
        return std::nullopt;
    // Example: finished 15000 ms ago leaves 5000; a deadline already passed gives none.
    const qint64 left = keepStepsMs - p.finishedAt->msecsTo(now);
    return left > 0 ? std::optional<qint64>(left) : std::nullopt;
}

QString ProgressRow::summaryText(const State &state)
{
    if (!state.lastAt)
        return state.never;
    // The idle word followed by the local short time; only the time of day shows, not the date.
    return state.idle + QLatin1Char(' ') + QLocale().toString(state.lastAt->toLocalTime().time(), QLocale::ShortFormat);
}

void ProgressRow::rebuild()
{
    const QDateTime now = Timing::now();
    m_form = formFor(m_state, now);
    // The old content and all its children go at once; m_content starts null, and deleting null
    // does nothing.
    delete m_content;
    m_content = new QWidget(this);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(DesignKit::Spacing::compact);
    m_layout->addWidget(m_content);

    if (m_form == Form::summary) {
        m_redraw.stop();
        // With no success yet, the line is an info status carrying the never text.
        auto *line = new StatusLabel(summaryText(m_state), m_state.lastAt ? StatusKind::ok : StatusKind::info, m_content);
        line->setObjectName(QStringLiteral("progressSummary"));
        stack->addWidget(line);
        return;
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(DesignKit::Spacing::relaxed);
    // One item per step, named step-<id> so each can be found by object name.
    for (const StepProgress::Step &step : std::as_const(m_state.progress.steps)) {
        auto *item = new QWidget(m_content);
        item->setObjectName(QStringLiteral("step-") + step.id);
        auto *parts = new QHBoxLayout(item);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(4);
        switch (step.state) {
        case StepProgress::State::pending: {
            auto *mark = new SymbolView(u"circle"_symbol, DesignKit::ColorRole::secondaryLabel, 14, item);
            mark->setAccessibleName(QStringLiteral("Waiting"));
            parts->addWidget(mark);
            break;
        }
        case StepProgress::State::running:
            parts->addWidget(new Spinner(item));
            break;
        case StepProgress::State::done: {
            auto *mark = new SymbolView(u"checkmark.circle.fill"_symbol, DesignKit::ColorRole::green, 14, item);
            mark->setAccessibleName(QStringLiteral("Done"));
            parts->addWidget(mark);
            break;
        }
        case StepProgress::State::failed: {
            auto *mark = new SymbolView(u"xmark.octagon.fill"_symbol, DesignKit::ColorRole::red, 14, item);
            mark->setAccessibleName(QStringLiteral("Failed"));
            parts->addWidget(mark);
            break;
        }
        }
        // Pending titles use the secondary colour; all other states use the label colour.
        auto *title = new QLabel(step.title, item);
        title->setObjectName(QStringLiteral("stepTitle"));
        title->setTextFormat(Qt::PlainText);
        DesignKit::style(title, DesignKit::FontRole::callout,
                         step.state == StepProgress::State::pending ? DesignKit::ColorRole::secondaryLabel : DesignKit::ColorRole::label);
        parts->addWidget(title);
        if (!step.note.isEmpty()) {
            auto *note = new QLabel(step.note, item);
            note->setObjectName(QStringLiteral("stepNote"));
            note->setTextFormat(Qt::PlainText);
            DesignKit::style(note, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
            parts->addWidget(note);
        }
        row->addWidget(item);
    }
    row->addStretch(1);
    stack->addLayout(row);
    // The failure line shows below the steps whenever a failure is set.
    if (m_state.progress.failure) {
        auto *failure = new StatusLabel(*m_state.progress.failure, StatusKind::failed, m_content);
        failure->setObjectName(QStringLiteral("progressFailure"));
        stack->addWidget(failure);
    }
    // Nothing redraws the row by itself: wake it when the kept steps give way.
    if (const std::optional<qint64> left = msUntilSummary(m_state, now))
        m_redraw.start(int(*left) + 1); // at most keepStepsMs: the wall clock decides, not a scaled wait
    else
        m_redraw.stop();
}
