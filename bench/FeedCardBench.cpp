// Cost of building the GitHub Actions and Jira cards from what the feeds keep: 300 runs
// (30 repositories of 10) and 300 issues, beside QJsonDocument::fromJson of the answers
// they came in, for scale. The cards are rebuilt at every fetch of the bar, so they should
// stay within about twice the parse and under 2 ms.
#include "feeds/actions/ActionsRuns.h"
#include "feeds/jira/JiraBoard.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {
QByteArray runsAnswer(int repo)
{
    QByteArray runs;
    for (int i = 0; i < 10; ++i) {
        runs += (runs.isEmpty() ? "" : ",") + QByteArray(R"({"name":"CI )") + QByteArray::number(i % 3) + R"(","workflow_id":)"
                + QByteArray::number(i % 3 + 1) + R"(,"display_title":"Change number )" + QByteArray::number(repo * 10 + i)
                + R"(\nwith a body","status":")" + (i == 0 ? "in_progress" : "completed") + R"(","conclusion":")"
                + (i % 4 == 1 ? "failure" : "success") + R"(","head_branch":"main","event":"push","created_at":"2024-05-0)"
                + QByteArray::number(i % 9 + 1) + R"(T09:00:00Z","updated_at":"2024-05-0)" + QByteArray::number(i % 9 + 1)
                + R"(T09:05:00Z","run_attempt":1,"html_url":"https:\/\/github.com/o/r/actions/runs/)" + QByteArray::number(i) + R"("})";
    }
    return R"({"total_count":10,"workflow_runs":[)" + runs + "]}";
}

QByteArray issuesAnswer()
{
    QByteArray issues;
    for (int i = 0; i < 300; ++i) {
        issues += (issues.isEmpty() ? "" : ",") + QByteArray(R"({"key":"WEB-)") + QByteArray::number(i) + R"(","fields":{"status":{"id":")"
                  + QByteArray::number(i % 4 + 1) + R"("},"summary":"Issue )" + QByteArray::number(i) + R"(\nmore","assignee":{"accountId":")"
                  + (i % 5 == 0 ? "me" : "you") + R"(","displayName":"Jane Doe"},"priority":{"name":"Medium"},"issuetype":{"name":"Task"},"updated":"2024-05-01T09:)"
                  + QByteArray::number(10 + i % 50) + R"(:00.000+0000"}})";
    }
    return R"({"total":300,"issues":[)" + issues + "]}";
}

const QJsonArray kColumns = QJsonDocument::fromJson(R"([{"name":"To Do","statuses":[{"id":"1"}]},{"name":"In Progress","statuses":[{"id":"2"}]},
    {"name":"Review","statuses":[{"id":"3"}]},{"name":"Done","statuses":[{"id":"4"}]}])").array();

void BM_ActionsParse(benchmark::State &state)
{
    QList<QByteArray> answers;
    for (int repo = 0; repo < 30; ++repo)
        answers.append(runsAnswer(repo));
    for (auto _ : state) {
        for (const QByteArray &answer : answers)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(answer));
    }
}
BENCHMARK(BM_ActionsParse)->Unit(benchmark::kMicrosecond);

// What ActionsFeed::snapshot computes from the stored runs: counts, repository states and the
// 30 newest runs.
void BM_ActionsCard(benchmark::State &state)
{
    QList<ActionsRuns::Run> runs;
    for (int repo = 0; repo < 30; ++repo)
        runs += ActionsRuns::parse(QJsonDocument::fromJson(runsAnswer(repo)).object(), QStringLiteral("o/r%1").arg(repo));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ActionsRuns::summary(runs));
        benchmark::DoNotOptimize(ActionsRuns::repoStates(runs));
        benchmark::DoNotOptimize(ActionsRuns::merge(runs).first(30));
    }
}
BENCHMARK(BM_ActionsCard)->Unit(benchmark::kMicrosecond);

void BM_JiraParse(benchmark::State &state)
{
    const QByteArray answer = issuesAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(answer));
}
BENCHMARK(BM_JiraParse)->Unit(benchmark::kMicrosecond);

// What JiraFeed::snapshot computes from the stored issues.
void BM_JiraCard(benchmark::State &state)
{
    const QJsonArray issues = QJsonDocument::fromJson(issuesAnswer()).object().value(QLatin1String("issues")).toArray();
    for (auto _ : state)
        benchmark::DoNotOptimize(JiraBoard::columns(kColumns, issues, QStringLiteral("me"), false));
}
BENCHMARK(BM_JiraCard)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
