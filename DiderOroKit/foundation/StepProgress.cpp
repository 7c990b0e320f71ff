/*
 * Changes the step list in place. begin() resets it, and run, done and fail change one step found
 * by id. Timestamps come from Timing, so finishedAt is set by the last done step or by any
 * failure.
 */
#include "foundation/StepProgress.h"

#include "foundation/Timing.h"

#include <algorithm>

StepProgress::Step *StepProgress::find(const QString &id)
{
    const auto it = std::find_if(steps.begin(), steps.end(), [&id](const Step &step) { return step.id == id; });
    return it == steps.end() ? nullptr : &*it;
}

void StepProgress::begin(const QList<std::pair<QString, QString>> &stepTitles)
{
    steps.clear();
    for (const auto &[id, title] : stepTitles)
        steps.append(Step{id, title, State::pending, QString()});
    startedAt = Timing::now();
    finishedAt.reset();
    failure.reset();
}

void StepProgress::run(const QString &id, const QString &note)
{
    if (Step *step = find(id)) {
        step->state = State::running;
        step->note = note;
    }
}

void StepProgress::done(const QString &id, const std::optional<QString> &note)
{
    Step *step = find(id);
    if (!step)
        return;
    step->state = State::done;
    if (note)
        step->note = *note;
    // finishedAt is stamped only when the last unfinished step turns done: with steps A and B,
    // done(A) leaves the run open and done(B) closes it.
    if (std::all_of(steps.cbegin(), steps.cend(), [](const Step &s) { return s.state == State::done; }))
        finishedAt = Timing::now();
}

void StepProgress::fail(const QString &id, const QString &failureText)
{
    if (Step *step = find(id)) {
        step->state = State::failed;
        step->note.clear();
    }
    failure = failureText;
    finishedAt = Timing::now();
}

void StepProgress::failNow(const QString &failureText)
{
    if (steps.isEmpty())
        steps.append(Step{QStringLiteral("start"), QStringLiteral("Start"), State::failed, QString()});
    if (!startedAt)
        startedAt = Timing::now();
    failure = failureText;
    finishedAt = Timing::now();
}
