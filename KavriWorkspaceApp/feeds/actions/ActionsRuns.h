#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// GitHub's answers about Actions workflow runs turned into run records, and what the card
// derives from them: each run's state, the latest run of each workflow, counts, one state
// per repository, the date filter of a runs request and the next page of a paged answer.
// Pure: no state, no input or output; unusable input gives empty results.
namespace ActionsRuns {

enum class State { passing, failing, running, cancelled, skipped };

QString rawValue(State state);
std::optional<State> stateOf(const QString &raw);
// How much a state matters on the card: failing 4, running 3, cancelled 2, passing 1,
// skipped 0.
int weight(State state);

struct Run {
    QString repo;       // "owner/name", the caller's
    QString workflow;   // "Workflow" when the run has no name
    qint64 workflowID = 0;
    QString title;      // the first line of the display title or the commit message
    QString status;     // GitHub's: queued, in_progress, completed, ...
    std::optional<QString> conclusion;
    QString branch;
    QString event;
    QDateTime started;
    QDateTime updated;
    qint64 attempt = 1;
    QString url;        // the run's page

    State state() const;
    // Seconds from start to last update, 0 when negative; none while running.
    std::optional<double> duration() const;
    friend bool operator==(const Run &, const Run &) = default;
};

struct Counts {
    int passing = 0;
    int failing = 0;
    int running = 0;
    int cancelled = 0;
    int skipped = 0;
    friend bool operator==(const Counts &, const Counts &) = default;
};

struct RepoState {
    QString repo;
    State state = State::passing;
    friend bool operator==(const RepoState &, const RepoState &) = default;
};

// The runs of one runs answer ("workflow_runs"), in its order; a run without a readable
// "created_at" gives none.
QList<Run> parse(const QJsonObject &answer, const QString &repo);
// Newest start first; equal starts by repository; otherwise as given.
QList<Run> merge(QList<Run> runs);
// The newest run of each workflow that was not skipped (its newest skipped run when all
// were), in display order.
QList<Run> latestPerWorkflow(const QList<Run> &runs);
// Counts over the latest run of each workflow.
Counts summary(const QList<Run> &runs);
// Each repository once, with its worst latest state; worst first, then by name.
QList<RepoState> repoStates(const QList<Run> &runs);
// "yyyy-MM-dd" of `now` minus `days`, in UTC.
QString since(qint64 days, const QDateTime &now);
// The address of the rel="next" piece of a "Link" header.
std::optional<QUrl> nextLink(const std::optional<QString> &header);

} // namespace ActionsRuns
