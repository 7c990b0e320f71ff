#pragma once

#include "core/StateTypes.h"
#include "foundation/StepProgress.h"

#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class StatusLabel;

// The record of a multi-step operation on the bar: its steps while it runs, after a failure
// and for 20 seconds after a success; otherwise one line saying when it last succeeded.
// It redraws itself when those 20 seconds are over.
class ProgressRow : public QWidget
{
    Q_OBJECT
public:
    struct State {
        StepProgress progress;
        OptionalTime lastAt; // the caller's last success
        QString idle;        // before the time of the last success ("Published")
        QString never;       // while there has been no success
        friend bool operator==(const State &, const State &) = default;
    };
    enum class Form { steps, summary };

    // A finished record keeps its steps this long.
    static constexpr qint64 keepStepsMs = 20'000;

    explicit ProgressRow(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }
    Form form() const { return m_form; }
    // Which form the row takes for `state` at `now`.
    static Form formFor(const State &state, const QDateTime &now);
    // The summary line's text for `state`.
    static QString summaryText(const State &state);
    // Milliseconds until the step list gives way to the summary; none when it never does
    // by time alone.
    static std::optional<qint64> msUntilSummary(const State &state, const QDateTime &now);
    bool redrawPending() const { return m_redraw.isActive(); }

private:
    void rebuild();

    State m_state;
    Form m_form = Form::summary;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QTimer m_redraw;
};
