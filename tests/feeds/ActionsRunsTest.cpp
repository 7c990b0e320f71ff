#include "feeds/actions/ActionsRuns.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using ActionsRuns::Run;
using ActionsRuns::State;

Q_DECLARE_METATYPE(ActionsRuns::State)

namespace {
QJsonObject runsAnswerOf(const QByteArray &runs)
{
    return QJsonDocument::fromJson("{\"workflow_runs\":" + runs + "}").object();
}

Run runOf(const QString &repo, qint64 workflowID, const QString &started, const QString &status, const std::optional<QString> &conclusion,
        const QString &workflow = QStringLiteral("CI"))
{
    Run r;
    r.repo = repo;
    r.workflow = workflow;
    r.workflowID = workflowID;
    r.status = status;
    r.conclusion = conclusion;
    r.started = QDateTime::fromString(started, Qt::ISODate);
    r.updated = r.started;
    return r;
}
} // namespace

// GitHub's runs answers read into runs, and what the card derives from them.
class ActionsRunsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void state_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("conclusion");
        QTest::addColumn<State>("state");
        QTest::newRow("queued with a conclusion") << "queued" << "failure" << State::running;
        QTest::newRow("in_progress") << "in_progress" << "" << State::running;
        QTest::newRow("waiting") << "waiting" << "success" << State::running;
        QTest::newRow("completed, none") << "completed" << QString() << State::passing;
        QTest::newRow("success") << "completed" << "success" << State::passing;
        QTest::newRow("neutral") << "completed" << "neutral" << State::passing;
        QTest::newRow("failure") << "completed" << "failure" << State::failing;
        QTest::newRow("timed_out") << "completed" << "timed_out" << State::failing;
        QTest::newRow("startup_failure") << "completed" << "startup_failure" << State::failing;
        QTest::newRow("action_required") << "completed" << "action_required" << State::failing;
        QTest::newRow("cancelled") << "completed" << "cancelled" << State::cancelled;
        QTest::newRow("skipped") << "completed" << "skipped" << State::skipped;
        QTest::newRow("stale") << "completed" << "stale" << State::skipped;
        QTest::newRow("Failure in capitals") << "completed" << "Failure" << State::passing;
        QTest::newRow("Completed in capitals") << "Completed" << "failure" << State::running;
    }
    void state()
    {
        QFETCH(QString, status);
        QFETCH(QString, conclusion);
        QFETCH(State, state);
        Run r = runOf("o/r", 1, "2024-05-01T09:00:00Z", status, conclusion.isNull() ? std::nullopt : std::optional<QString>(conclusion));
        QCOMPARE(r.state(), state);
        QCOMPARE(r.duration().has_value(), state != State::running);
    }

    void parseEdges()
    {
        const QList<Run> runs = ActionsRuns::parse(runsAnswerOf(R"([
            {"name":"Build","workflow_id":7,"display_title":"\n\nFix build\nmore text","status":"completed","conclusion":"success",
             "head_branch":"main","event":"push","created_at":"2024-05-01T09:00:00Z","run_started_at":"2024-05-01T09:01:00Z",
             "updated_at":"2024-05-01T09:03:30Z","run_attempt":2,"html_url":"https:\/\/github.com/o/r/actions/runs/1"},
            {"created_at":"2024-05-01T09:00:00.123Z","status":"completed"},
            {"created_at":"2024-05-01T09:00:00","status":"completed"},
            {"status":"completed"},
            {"created_at":"2024-05-01T10:00:00+02:00","head_commit":{"message":"Commit line\nbody"},"conclusion":null},
            {"created_at":"2024-05-01T11:00:00Z","display_title":"\n\n","updated_at":"2024-05-01T10:00:00Z","status":"completed"},
            "not an object"])"),
                                                   QStringLiteral("o/r"));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).title, QStringLiteral("Fix build"));
        QCOMPARE(runs.at(0).workflow, QStringLiteral("Build"));
        QCOMPARE(runs.at(0).workflowID, 7);
        QCOMPARE(runs.at(0).attempt, 2);
        QCOMPARE(runs.at(0).repo, QStringLiteral("o/r"));
        QCOMPARE(runs.at(0).duration(), std::optional<double>(150));
        // Without start or update: starts at its creation, updated then too.
        QCOMPARE(runs.at(1).workflow, QStringLiteral("Workflow"));
        QCOMPARE(runs.at(1).title, QStringLiteral("Commit line"));
        QCOMPARE(runs.at(1).attempt, 1);
        QCOMPARE(runs.at(1).conclusion, std::nullopt);
        QCOMPARE(runs.at(1).started, QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        QCOMPARE(runs.at(1).updated, runs.at(1).started);
        QCOMPARE(runs.at(1).state(), State::running);
        // An update before the start is a duration of 0.
        QCOMPARE(runs.at(2).title, QString());
        QCOMPARE(runs.at(2).duration(), std::optional<double>(0));
        QVERIFY(ActionsRuns::parse(QJsonObject{{"workflow_runs", 5}}, "o/r").isEmpty());
        QVERIFY(ActionsRuns::parse(QJsonObject(), "o/r").isEmpty());
    }

    // The newest run of each workflow that was not skipped wins; counts and repository states
    // follow those runs only.
    void latestCountsAndRepos()
    {
        const QList<Run> runs{
            runOf("o/a", 1, "2024-05-01T12:00:00Z", "completed", "skipped"),
            runOf("o/a", 1, "2024-05-01T11:00:00Z", "completed", "failure"),
            runOf("o/a", 2, "2024-05-01T10:00:00Z", "completed", "skipped"),
            runOf("o/a", 2, "2024-05-01T13:00:00Z", "completed", "skipped"),
            runOf("o/b", 0, "2024-05-01T09:00:00Z", "completed", "success", "Lint"),
            runOf("o/b", 0, "2024-05-01T09:30:00Z", "in_progress", std::nullopt, "Test"),
            runOf("o/c", 3, "2024-05-01T08:00:00Z", "completed", "skipped"),
            runOf("o/d", 4, "2024-05-01T07:00:00Z", "completed", "success"),
            runOf("o/e", 5, "2024-05-01T07:00:00Z", "completed", "cancelled"),
        };
        const QList<Run> latest = ActionsRuns::latestPerWorkflow(runs);
        QCOMPARE(latest.size(), 7);
        QCOMPARE(latest.at(0).started, QDateTime(QDate(2024, 5, 1), QTime(13, 0), Qt::UTC)); // both skipped: the newer
        QCOMPARE(latest.at(1).conclusion, std::optional<QString>("failure"));                  // the older, not skipped
        QCOMPARE(ActionsRuns::summary(runs), (ActionsRuns::Counts{2, 1, 1, 1, 2}));
        const QList<ActionsRuns::RepoState> repos = ActionsRuns::repoStates(runs);
        const QList<ActionsRuns::RepoState> expected{
            {"o/a", State::failing}, {"o/b", State::running}, {"o/e", State::cancelled}, {"o/d", State::passing}, {"o/c", State::skipped}};
        QCOMPARE(repos, expected);
        QCOMPARE(ActionsRuns::summary({}), ActionsRuns::Counts{});
        QVERIFY(ActionsRuns::repoStates({}).isEmpty());
    }

    void mergeIsStable()
    {
        const QList<Run> runs{runOf("o/b", 1, "2024-05-01T09:00:00Z", "completed", "success", "x"),
                              runOf("o/a", 2, "2024-05-01T09:00:00Z", "completed", "success", "y"),
                              runOf("o/b", 3, "2024-05-01T09:00:00Z", "completed", "success", "z"),
                              runOf("o/c", 4, "2024-05-01T10:00:00Z", "completed", "success")};
        QStringList order;
        for (const Run &r : ActionsRuns::merge(runs))
            order.append(r.repo + r.workflow);
        QCOMPARE(order, (QStringList{"o/cCI", "o/ay", "o/bx", "o/bz"}));
    }

    void since()
    {
        const QDateTime at(QDate(2024, 3, 8), QTime(0, 30), Qt::UTC);
        QCOMPARE(ActionsRuns::since(7, at), QStringLiteral("2024-03-01"));
        QCOMPARE(ActionsRuns::since(0, at), QStringLiteral("2024-03-08"));
        QCOMPARE(ActionsRuns::since(7, at.toOffsetFromUtc(-5 * 3600)), QStringLiteral("2024-03-01"));
    }

    void nextLink_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("last and first") << R"(<https://api.github.com/user/repos?page=3>; rel="last", <https://api.github.com/user/repos?page=1>; rel="first")" << QString();
        QTest::newRow("next") << R"(<https://api.github.com/user/repos?page=2>; rel="next", <https://api.github.com/user/repos?page=3>; rel="last")"
                              << "https://api.github.com/user/repos?page=2";
        QTest::newRow("next second") << R"(<https://x.test/1>; rel="prev", <https://x.test/3>; rel="next")" << "https://x.test/3";
        QTest::newRow("brackets reversed") << R"(>https://x.test/2<; rel="next", <https://x.test/4>; rel="next")" << "https://x.test/4";
    }
    void nextLink()
    {
        QFETCH(QString, header);
        QFETCH(QString, next);
        const std::optional<QUrl> link = ActionsRuns::nextLink(header.isNull() ? std::nullopt : std::optional<QString>(header));
        QCOMPARE(link.has_value(), !next.isEmpty());
        if (link)
            QCOMPARE(*link, QUrl(next));
    }
};

QUILLMOR_TEST(ActionsRunsTest)
#include "ActionsRunsTest.moc"
