// The GitHub Actions card: the page's data and its glance line, made afresh from the
// stored runs at every fetch.
#include "feeds/actions/ActionsFeed.h"

#include "core/AppSettings.h"
#include "foundation/Timing.h"

#include <QJsonArray>

namespace {
// The last path piece, so "owner/name" gives "name"; a text without pieces comes back whole.
QString shortName(const QString &full)
{
    const QStringList pieces = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? full : pieces.last();
}

// One run as the card sends it. started is in whole seconds since the epoch; conclusion and
// duration appear only when known.
QJsonObject runObject(const ActionsRuns::Run &run)
{
    QJsonObject object{
        {QStringLiteral("repo"), shortName(run.repo)},
        {QStringLiteral("full"), run.repo},
        {QStringLiteral("workflow"), run.workflow},
        {QStringLiteral("title"), run.title},
        {QStringLiteral("branch"), run.branch},
        {QStringLiteral("event"), run.event},
        {QStringLiteral("state"), ActionsRuns::rawValue(run.state())},
        {QStringLiteral("status"), run.status},
        {QStringLiteral("started"), run.started.toSecsSinceEpoch()},
        {QStringLiteral("attempt"), run.attempt},
        {QStringLiteral("url"), QString(run.url).remove(QStringLiteral("https://"))},
    };
    if (run.conclusion)
        object.insert(QStringLiteral("conclusion"), *run.conclusion);
    if (const std::optional<double> duration = run.duration())
        object.insert(QStringLiteral("duration"), qint64(*duration));
    return object;
}
} // namespace

QJsonObject ActionsFeed::snapshot() const
{
    QJsonObject card{
        {QStringLiteral("hasToken"), hasToken()},
        {QStringLiteral("days"), days()},
        {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()},
    };
    // The error travels with the card even while older runs are still shown.
    if (m_lastError)
        card.insert(QStringLiteral("error"), *m_lastError);
    // Without a token, or before the first successful pass, the card holds only these fields.
    if (!hasToken() || !m_updatedAt)
        return card;
    const QList<ActionsRuns::Run> runs = storedRuns();
    // The counts come from the latest run of each workflow, not from every stored run.
    const ActionsRuns::Counts counts = ActionsRuns::summary(runs);
    card.insert(QStringLiteral("counts"), QJsonObject{{QStringLiteral("passing"), counts.passing},
                                                      {QStringLiteral("failing"), counts.failing},
                                                      {QStringLiteral("running"), counts.running},
                                                      {QStringLiteral("cancelled"), counts.cancelled}});
    card.insert(QStringLiteral("repoCount"), repoCount());
    QJsonArray repos;
    for (const ActionsRuns::RepoState &repo : ActionsRuns::repoStates(runs))
        repos.append(QJsonObject{{QStringLiteral("name"), shortName(repo.repo)}, {QStringLiteral("state"), ActionsRuns::rawValue(repo.state)}});
    card.insert(QStringLiteral("repos"), repos);
    QJsonArray sent;
    const QList<ActionsRuns::Run> ordered = ActionsRuns::merge(runs);
    // At most 30 runs, ordered by start, newest first.
    for (const ActionsRuns::Run &run : ordered.first(std::min<qsizetype>(ordered.size(), 30)))
        sent.append(runObject(run));
    card.insert(QStringLiteral("runs"), sent);
    card.insert(QStringLiteral("updated"), m_updatedAt->toSecsSinceEpoch());
    return card;
}

// Failing beats running, which beats passing. Example: 1 failing and 2 running gives "1 failing".
// Only cancelled or skipped runs give "No runs".
std::optional<Feed::HomeLine> ActionsFeed::homeLine() const
{
    if (!hasToken() || !m_updatedAt)
        return std::nullopt;
    const ActionsRuns::Counts counts = ActionsRuns::summary(storedRuns());
    if (counts.failing > 0)
        return HomeLine{QString::number(counts.failing) + QStringLiteral(" failing"), QStringLiteral("down"), std::nullopt, {}};
    if (counts.running > 0)
        return HomeLine{QString::number(counts.running) + QStringLiteral(" running"), QStringLiteral("live"), std::nullopt, {}};
    if (counts.passing > 0)
        return HomeLine{QStringLiteral("All passing"), QString(), std::nullopt, {}};
    return HomeLine{QStringLiteral("No runs"), QString(), std::nullopt, {}};
}
