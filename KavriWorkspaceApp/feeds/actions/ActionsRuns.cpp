/*
 * Turns GitHub's workflow-runs JSON into Run values and condenses them for the card. parse() reads
 * one repository's answer, and merge() orders runs by start, newest first. latestPerWorkflow()
 * keeps one run per workflow, and summary() and repoStates() count and rank that selection by
 * state weight. since() and nextLink() build the query date and follow the list's Link header.
 */
#include "feeds/actions/ActionsRuns.h"

#include "foundation/InternetDate.h"
#include "foundation/Json.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace ActionsRuns {

namespace {
// A missing or non-string value, or one InternetDate cannot read, gives none.
std::optional<QDateTime> dateAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? InternetDate::read(value.toString()) : std::nullopt;
}

QString textAt(const QJsonObject &object, const char *key, const QString &fallback = QString())
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

std::optional<qint64> integerAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Non-numbers give none; numbers go through Json::truncatedInt64.
    return value.isDouble() ? Json::truncatedInt64(value.toDouble()) : std::nullopt;
}

// Example: "\nFix build\nmore" gives "Fix build".
QString firstLine(const QString &text)
{
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (!line.isEmpty())
            return line.toString();
    }
    return QString();
}

QString workflowKey(const Run &run)
{
    // The 0x0001 character separates repo from workflow. Without a workflow_id, or with 0, the
    // workflow's name stands in.
    return run.repo + QChar(0x0001) + (run.workflowID != 0 ? QString::number(run.workflowID) : run.workflow);
}
} // namespace

QString rawValue(State state)
{
    switch (state) {
    case State::passing:
        return QStringLiteral("passing");
    case State::failing:
        return QStringLiteral("failing");
    case State::running:
        return QStringLiteral("running");
    case State::cancelled:
        return QStringLiteral("cancelled");
    case State::skipped:
        return QStringLiteral("skipped");
    }
    return QString();
}

// The inverse of rawValue(); unknown text gives none.
std::optional<State> stateOf(const QString &raw)
{
    for (State state : {State::passing, State::failing, State::running, State::cancelled, State::skipped}) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

// The rank used by repoStates(): failing outweighs running, then cancelled, then passing, then
// skipped.
int weight(State state)
{
    switch (state) {
    case State::failing:
        return 4;
    case State::running:
        return 3;
    case State::cancelled:
        return 2;
    case State::passing:
        return 1;
    case State::skipped:
        return 0;
    }
    return 0;
}

State Run::state() const
{
    // Any status other than "completed", even an empty one, counts as running.
    if (status != u"completed")
        return State::running;
    const QString c = conclusion.value_or(QString());
    // "action_required" counts as failing as well.
    if (c == u"failure" || c == u"timed_out" || c == u"startup_failure" || c == u"action_required")
        return State::failing;
    if (c == u"cancelled")
        return State::cancelled;
    if (c == u"skipped" || c == u"stale")
        return State::skipped;
    // Any other conclusion, known or not, or none at all, counts as passing.
    return State::passing;
}

std::optional<double> Run::duration() const
{
    if (state() == State::running)
        return std::nullopt;
    // Example: 150 s between start and update gives 150.0; a negative span gives 0.
    return std::max(0.0, double(started.msecsTo(updated)) / 1000.0);
}

QList<Run> parse(const QJsonObject &answer, const QString &repo)
{
    QList<Run> runs;
    const QJsonValue list = answer.value(QLatin1String("workflow_runs"));
    if (!list.isArray())
        return runs;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const std::optional<QDateTime> created = dateAt(object, "created_at");
        // Runs without a readable created_at are dropped, since it is the last fallback for the
        // start time.
        if (!created)
            continue;
        Run run;
        run.repo = repo;
        run.workflow = textAt(object, "name", QStringLiteral("Workflow"));
        run.workflowID = integerAt(object, "workflow_id").value_or(0);
        const QJsonValue display = object.value(QLatin1String("display_title"));
        const QJsonValue message = object.value(QLatin1String("head_commit")).toObject().value(QLatin1String("message"));
        // The title is display_title, else the head commit's message, cut to its first non-empty
        // line.
        run.title = firstLine(display.isString() ? display.toString() : message.isString() ? message.toString() : QString());
        run.status = textAt(object, "status");
        const QJsonValue conclusion = object.value(QLatin1String("conclusion"));
        if (conclusion.isString())
            run.conclusion = conclusion.toString();
        run.branch = textAt(object, "head_branch");
        run.event = textAt(object, "event");
        // The start falls back to creation time and the update to the start, so the duration is 0
        // when both are missing.
        run.started = dateAt(object, "run_started_at").value_or(*created);
        run.updated = dateAt(object, "updated_at").value_or(run.started);
        run.attempt = integerAt(object, "run_attempt").value_or(1);
        run.url = textAt(object, "html_url");
        runs.append(run);
    }
    return runs;
}

QList<Run> merge(QList<Run> runs)
{
    // Equal starts are ordered by repository name; the sort is stable, so runs of one repository
    // at one instant keep their order.
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
        if (a.started != b.started)
            return a.started > b.started;
        return a.repo < b.repo;
    });
    return runs;
}

QList<Run> latestPerWorkflow(const QList<Run> &runs)
{
    QList<Run> taken;
    QHash<QString, qsizetype> index;
    // Runs come newest first, so the first run seen for a workflow is its latest. A skipped one is
    // replaced once by the next older run that is not skipped.
    for (const Run &run : merge(runs)) {
        const QString key = workflowKey(run);
        const auto found = index.constFind(key);
        if (found == index.constEnd()) {
            index.insert(key, taken.size());
            taken.append(run);
        } else if (taken.at(*found).state() == State::skipped && run.state() != State::skipped) {
            taken[*found] = run;
        }
    }
    // A replacement is older than the runs after it; the result keeps display order.
    return merge(taken);
}

Counts summary(const QList<Run> &runs)
{
    Counts counts;
    // Each workflow counts once, by its latest run that is not skipped, where one exists.
    for (const Run &run : latestPerWorkflow(runs)) {
        switch (run.state()) {
        case State::passing:
            ++counts.passing;
            break;
        case State::failing:
            ++counts.failing;
            break;
        case State::running:
            ++counts.running;
            break;
        case State::cancelled:
            ++counts.cancelled;
            break;
        case State::skipped:
            ++counts.skipped;
            break;
        }
    }
    return counts;
}

QList<RepoState> repoStates(const QList<Run> &runs)
{
    QList<RepoState> states;
    QHash<QString, qsizetype> index;
    for (const Run &run : latestPerWorkflow(runs)) {
        const auto found = index.constFind(run.repo);
        if (found == index.constEnd()) {
            index.insert(run.repo, states.size());
            states.append({run.repo, run.state()});
        } else if (weight(run.state()) > weight(states.at(*found).state)) {
            states[*found].state = run.state();
        }
    }
    // Heaviest state first, then by repository name.
    std::sort(states.begin(), states.end(), [](const RepoState &a, const RepoState &b) {
        if (weight(a.state) != weight(b.state))
            return weight(a.state) > weight(b.state);
        return a.repo < b.repo;
    });
    return states;
}

QString since(qint64 days, const QDateTime &now)
{
    // Example: 7 days gives the UTC calendar date a week before now, as "yyyy-MM-dd".
    return now.addSecs(-days * 86400).toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QUrl> nextLink(const std::optional<QString> &header)
{
    if (!header)
        return std::nullopt;
    for (QStringView piece : QStringView(*header).split(u',', Qt::SkipEmptyParts)) {
        // Only the piece marked rel="next" counts; its URL sits between < and >.
        if (!piece.contains(u"rel=\"next\""))
            continue;
        const qsizetype open = piece.indexOf(u'<');
        const qsizetype close = piece.indexOf(u'>');
        if (open < 0 || close < 0 || close < open)
            continue;
        const QUrl url(piece.mid(open + 1, close - open - 1).toString(), QUrl::StrictMode);
        // An unreadable next link ends paging rather than trying another piece.
        if (!url.isValid() || url.isEmpty())
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

} // namespace ActionsRuns
