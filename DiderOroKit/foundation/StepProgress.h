#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The record of a multi-step operation on the bar (publishing the page, sending cards to
// the cube): its steps with their state and note, when it started and finished, and why
// it failed. A plain value: each change gives a record that compares unequal to the last.
struct StepProgress
{
    enum class State { pending, running, done, failed };

    struct Step {
        QString id;
        QString title;
        State state = State::pending;
        QString note;
        friend bool operator==(const Step &, const Step &) = default;
    };

    QList<Step> steps;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;
    std::optional<QString> failure;

    // Starts over with these (id, title) steps, all pending.
    void begin(const QList<std::pair<QString, QString>> &stepTitles);
    // Unknown ids change nothing.
    void run(const QString &id, const QString &note);
    // Finishes the run when every step is done.
    void done(const QString &id, const std::optional<QString> &note = std::nullopt);
    // Ends the run as failed, also for an id that names no step.
    void fail(const QString &id, const QString &failureText);
    // Ends the run as failed without naming a step.
    void failNow(const QString &failureText);

    bool isRunning() const { return startedAt.has_value() && !finishedAt.has_value(); }
    bool succeeded() const { return finishedAt.has_value() && !failure.has_value() && !steps.isEmpty(); }

    friend bool operator==(const StepProgress &, const StepProgress &) = default;

private:
    Step *find(const QString &id);
};
