#include "feeds/FeedHttp.h"
#include "feeds/tasks/LinearTasks.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A GraphQL endpoint on the stub that answers by the operation name of the document asked.
struct LinearStub {
    LoopbackHttpStub stub;
    FeedHttp http;
    QHash<QString, LoopbackHttpStub::Answer> byOperation;
    QList<QJsonObject> asked; // the bodies, in order

    LinearStub()
    {
        stub.respond(QStringLiteral("/graphql"), [this](const LoopbackHttpStub::Request &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            asked.append(body);
            const QString operation = body.value(QLatin1String("query")).toString().section(QLatin1Char(' '), 1, 1).section(QLatin1Char('('), 0, 0);
            return byOperation.value(operation, LoopbackHttpStub::Answer{404, "text/plain", "no such operation"});
        });
    }
    LinearTasks::Client client() { return {stub.url(QString()), &http}; }
    QStringList operations() const
    {
        QStringList names;
        for (const QJsonObject &body : asked)
            names << body.value(QLatin1String("query")).toString().section(QLatin1Char(' '), 0, 1).section(QLatin1Char('('), 0, 0);
        return names;
    }
};

LinearTasks::Issue issue(const QString &identifier, const QString &stateType, int priority, std::optional<QString> due)
{
    LinearTasks::Issue made;
    made.identifier = identifier;
    made.stateType = stateType;
    made.priority = priority;
    made.dueDate = std::move(due);
    return made;
}

QStringList identifiers(const QList<LinearTasks::Issue> &issues)
{
    QStringList list;
    for (const LinearTasks::Issue &issue : issues)
        list << issue.identifier;
    return list;
}

const QByteArray kStates = R"({"data":{"issue":{"team":{"states":{"nodes":[
    {"id":"s3","name":"Shipped","position":3},{"id":"s1a","name":"Done","position":1},{"id":"s1b","name":"Closed","position":1}]}}}}})";

const QByteArray kTwoIssues = R"({"data":{"viewer":{"name":"Ada","assignedIssues":{"nodes":[
            {"id":"u1","identifier":"ENG-1","title":"Later","priority":3,"priorityLabel":"Medium","dueDate":null,"url":"linear.invalid/ENG-1",
             "state":{"name":"Todo","type":"unstarted","color":"#e2e2e2"},"project":{"name":"Core"},"team":{"key":"ENG"}},
            {"id":"u2","identifier":"ENG-2","title":"Now","priority":"high","state":"broken","team":{"key":7}}]}}}})";

} // namespace

// Linear's GraphQL client against our own answers on the loopback stub.
class LinearTasksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fetchSendsTheDocumentAndReadsTheIssues()
    {
        LinearStub linear;
        linear.byOperation.insert(QStringLiteral("Quillmor"), LoopbackHttpStub::json(kTwoIssues));
        const auto outcome = TestTask::finish(LinearTasks::fetch(QStringLiteral("lin_api_k"), linear.client()));
        QVERIFY(outcome.value);

        const LoopbackHttpStub::Request &request = linear.stub.received().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), QStringLiteral("/graphql"));
        QCOMPARE(request.header("Authorization"), QByteArray("lin_api_k"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = linear.asked.constFirst();
        QCOMPARE(body.value(QLatin1String("variables")), QJsonValue(QJsonObject()));
        QCOMPARE(body.value(QLatin1String("query")).toString().toUtf8(),
                 QByteArray("query Quillmor { viewer { name assignedIssues(first: 50, filter: { state: { type: { nin: [\"completed\", \"canceled\"] } } }, "
                            "orderBy: updatedAt) {\n  nodes { id identifier title priority priorityLabel dueDate url state { name type color } "
                            "project { name } team { key } } } } }"));

        const LinearTasks::Result &result = *outcome.value;
        QCOMPARE(result.me, QStringLiteral("Ada"));
        QCOMPARE(identifiers(result.issues), (QStringList{QStringLiteral("ENG-1"), QStringLiteral("ENG-2")}));
        const LinearTasks::Issue &full = result.issues.at(0);
        QCOMPARE(full.stateColor, QStringLiteral("#e2e2e2"));
        QCOMPARE(full.project, std::optional<QString>(QStringLiteral("Core")));
        QCOMPARE(full.dueDate, std::nullopt);
        // Mistyped fields read as missing: no priority, no state, no team.
        const LinearTasks::Issue &bare = result.issues.at(1);
        QCOMPARE(bare.priority, 0);
        QCOMPARE(bare.state, QString());
        QCOMPARE(bare.stateType, QString());
        QCOMPARE(bare.stateColor, QStringLiteral("#8b94a6"));
        QCOMPARE(bare.team, QString());
        QCOMPARE(bare.project, std::nullopt);
    }

    void sorted_data()
    {
        using Issues = QList<LinearTasks::Issue>;
        QTest::addColumn<Issues>("issues");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("started first, whatever the priority")
            << Issues{issue("A", "unstarted", 1, {}), issue("B", "started", 4, {})} << QStringList{"B", "A"};
        QTest::newRow("priority 0 after 4")
            << Issues{issue("A", "unstarted", 0, {}), issue("B", "unstarted", 4, {})} << QStringList{"B", "A"};
        QTest::newRow("dated before undated") << Issues{issue("A", "", 2, {}), issue("B", "", 2, "2030-01-01")} << QStringList{"B", "A"};
        QTest::newRow("earlier date first")
            << Issues{issue("A", "", 2, "2026-05-02"), issue("B", "", 2, "2026-05-01")} << QStringList{"B", "A"};
        QTest::newRow("equal keys keep Linear's order")
            << Issues{issue("A", "started", 0, {}), issue("B", "started", 0, {}), issue("C", "started", 0, {})} << QStringList{"A", "B", "C"};
        QTest::newRow("only exactly started") << Issues{issue("A", "Started", 1, {}), issue("B", "started", 2, {})} << QStringList{"B", "A"};
    }
    void sorted()
    {
        QFETCH(QList<LinearTasks::Issue>, issues);
        QFETCH(QStringList, order);
        QCOMPARE(identifiers(LinearTasks::sorted(issues)), order);
    }

    void failures_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("errors beside data")
            << LoopbackHttpStub::json(R"({"data":{"viewer":{"name":"Ada"}},"errors":[{"message":"Rate limited"},{"message":"more"}]})")
            << "Linear" << 1 << "Rate limited";
        QTest::newRow("401") << LoopbackHttpStub::json(R"({"errors":[{"message":"ignored"}]})", 401) << "Linear" << 401
                             << "Linear rejected the API key (HTTP 401).";
        QTest::newRow("400") << LoopbackHttpStub::json("{}", 400) << "Linear" << 400 << "Linear rejected the request (HTTP 400).";
        QTest::newRow("500 with a JSON error") << LoopbackHttpStub::json(R"({"errors":[{"message":"Internal"}]})", 500) << "Linear" << 1
                                               << "Internal";
        QTest::newRow("500 with HTML") << LoopbackHttpStub::Answer{500, "text/html", "<html>Bad gateway</html>"} << "JSON" << -1
                                       << "Linear's answer could not be read: illegal value.";
        QTest::newRow("JSON that is not an object") << LoopbackHttpStub::json(R"([{"data":{}}])") << "URL" << -1017 << "Linear's answer could not be read: not a JSON object.";
    }
    void failures()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);
        LinearStub linear;
        linear.byOperation.insert(QStringLiteral("Quillmor"), answer);
        const auto outcome = TestTask::finish(LinearTasks::fetch(QStringLiteral("k"), linear.client()));
        QVERIFY(!outcome.value);
        QVERIFY(outcome.threw<LinearTasks::Error>());
        try {
            std::rethrow_exception(outcome.otherError);
        } catch (const LinearTasks::Error &error) {
            QCOMPARE(error.domain(), domain);
            if (code != -1 || domain != QLatin1String("JSON"))
                QCOMPARE(error.code(), code);
            if (!description.isEmpty())
                QCOMPARE(error.description(), description);
            QVERIFY(!error.description().isEmpty());
            QVERIFY(!error.description().contains(QLatin1String("HTTP 500")));
        }
    }

    void emptyAnswersGiveEmptyResults()
    {
        LinearStub linear;
        linear.byOperation.insert(QStringLiteral("Quillmor"), LoopbackHttpStub::json(R"({"data":{"viewer":{"name":"Ada","assignedIssues":{"nodes":[]}}}})"));
        auto outcome = TestTask::finish(LinearTasks::fetch(QStringLiteral("k"), linear.client()));
        QCOMPARE(*outcome.value, (LinearTasks::Result{QStringLiteral("Ada"), {}}));
        // Without "data" at all, or with a node that is no object: no name, no issues.
        linear.byOperation.insert(QStringLiteral("Quillmor"), LoopbackHttpStub::json(R"({"other":1})"));
        outcome = TestTask::finish(LinearTasks::fetch(QStringLiteral("k"), linear.client()));
        QCOMPARE(*outcome.value, LinearTasks::Result());
        linear.byOperation.insert(QStringLiteral("Quillmor"),
                                  LoopbackHttpStub::json(R"({"data":{"viewer":{"name":"Ada","assignedIssues":{"nodes":[{"id":"u1"},3]}}}})"));
        outcome = TestTask::finish(LinearTasks::fetch(QStringLiteral("k"), linear.client()));
        QCOMPARE(*outcome.value, (LinearTasks::Result{QStringLiteral("Ada"), {}}));
    }

    void complete_data()
    {
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<QStringList>("operations");
        const QStringList both{QStringLiteral("query QuillmorStates"), QStringLiteral("mutation QuillmorDone")};
        const QStringList statesOnly{QStringLiteral("query QuillmorStates")};
        QTest::newRow("moved") << kStates << QByteArray(R"({"data":{"issueUpdate":{"success":true}}})") << std::optional<QString>() << both;
        QTest::newRow("success false") << kStates << QByteArray(R"({"data":{"issueUpdate":{"success":false}}})")
                                       << std::optional<QString>("Linear did not accept the change.") << both;
        QTest::newRow("success missing") << kStates << QByteArray(R"({"data":{"issueUpdate":{}}})")
                                         << std::optional<QString>("Linear did not accept the change.") << both;
        QTest::newRow("success as text") << kStates << QByteArray(R"({"data":{"issueUpdate":{"success":"true"}}})")
                                         << std::optional<QString>("Linear did not accept the change.") << both;
        QTest::newRow("no completed state") << QByteArray(R"({"data":{"issue":{"team":{"states":{"nodes":[]}}}}})") << QByteArray()
                                            << std::optional<QString>("The issue's team has no \"completed\" state.") << statesOnly;
        QTest::newRow("no data") << QByteArray(R"({})") << QByteArray()
                                 << std::optional<QString>("The issue's team has no \"completed\" state.") << statesOnly;
        QTest::newRow("chosen state without an id") << QByteArray(R"({"data":{"issue":{"team":{"states":{"nodes":[{"position":1}]}}}}})")
                                                    << QByteArray() << std::optional<QString>("The issue's team has no \"completed\" state.")
                                                    << statesOnly;
        QTest::newRow("states refused") << QByteArray(R"({"errors":[{"message":"Entity not found"}]})") << QByteArray()
                                        << std::optional<QString>("Entity not found") << statesOnly;
    }
    void complete()
    {
        QFETCH(QByteArray, states);
        QFETCH(QByteArray, update);
        QFETCH(std::optional<QString>, failure);
        QFETCH(QStringList, operations);
        LinearStub linear;
        linear.byOperation.insert(QStringLiteral("QuillmorStates"), LoopbackHttpStub::json(states));
        linear.byOperation.insert(QStringLiteral("QuillmorDone"), LoopbackHttpStub::json(update));
        const auto outcome = TestTask::finish(LinearTasks::complete(QStringLiteral("k"), QStringLiteral("issue-7"), linear.client()));
        QCOMPARE(*outcome.value, failure);
        QCOMPARE(linear.operations(), operations);
        QCOMPARE(linear.asked.at(0).value(QLatin1String("query")).toString(), LinearTasks::statesDocument);
        QCOMPARE(linear.asked.at(0).value(QLatin1String("variables")).toObject(), (QJsonObject{{"id", "issue-7"}}));
        if (operations.size() == 2) {
            QCOMPARE(linear.asked.at(1).value(QLatin1String("query")).toString(), LinearTasks::doneDocument);
            // Positions 3, 1, 1: the first of the two at 1.
            QCOMPARE(linear.asked.at(1).value(QLatin1String("variables")).toObject(), (QJsonObject{{"id", "issue-7"}, {"state", "s1a"}}));
        }
    }

    void documentsAsWritten()
    {
        QCOMPARE(LinearTasks::statesDocument.toUtf8(),
                 QByteArray("query QuillmorStates($id: String!) { issue(id: $id) { team { states(filter: { type: { eq: \"completed\" } }) "
                            "{ nodes { id name position } } } } }"));
        QCOMPARE(LinearTasks::doneDocument.toUtf8(),
                 QByteArray("mutation QuillmorDone($id: String!, $state: String!) { issueUpdate(id: $id, input: { stateId: $state }) { success } }"));
    }
};

QUILLMOR_TEST(LinearTasksTest)
#include "LinearTasksTest.moc"
