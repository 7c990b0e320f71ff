#include "feeds/jira/JiraFeed.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "server/PercentDecoding.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kJiraBoards = QStringLiteral("/rest/agile/1.0/board");
const QString kJiraMe = QStringLiteral("/rest/api/3/myself");

QByteArray jiraBoards(int from, int count, bool last)
{
    QByteArray values;
    for (int i = from; i < from + count; ++i)
        values += (values.isEmpty() ? "" : ",") + QByteArray(R"({"id":)") + QByteArray::number(i + 1) + R"(,"name":"board )"
                  + QByteArray::number(1000 - i) + R"(","type":"kanban","location":{"projectKey":"P"}})";
    return R"({"values":[)" + values + R"(],"isLast":)" + (last ? "true" : "false") + "}";
}

// A Jira feed over the stub: the site is checked as typed, then mapped onto the stub.
struct JiraHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    QHash<QString, QString> secrets{{JiraFeed::emailName, QStringLiteral("me@acme.test")}, {JiraFeed::tokenName, QStringLiteral("jt")}};
    bool wanted = true;
    std::unique_ptr<JiraFeed> feed;

    JiraHarness()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        settings->setJiraSite(QStringLiteral("acme.atlassian.net"));
        settings->setJiraBoard(7);
        FeedContext context;
        context.pageId = QStringLiteral("jira");
        context.settings = [this] { return settings.get(); };
        context.secret = [this](const QString &name) { return secrets.value(name); };
        context.pageWanted = [this] { return wanted; };
        const QUrl base = stub.url(QString());
        feed = std::make_unique<JiraFeed>(context, JiraFeed::Seams{[base](const QString &) { return base; }});
        stub.route(kJiraMe, LoopbackHttpStub::json(R"({"accountId":"me","displayName":"Jane Doe"})"));
        stub.route(kJiraBoards, LoopbackHttpStub::json(jiraBoards(0, 2, true)));
    }
    void board(const QByteArray &type, const QByteArray &issues)
    {
        stub.route("/rest/agile/1.0/board/7/configuration",
                   LoopbackHttpStub::json(R"({"name":"Team board",)" + (type.isEmpty() ? QByteArray() : "\"type\":\"" + type + "\",")
                                          + R"("columnConfig":{"columns":[{"name":"To Do","statuses":[{"id":"1"}]},{"name":"In Review","statuses":[{"id":"2"}]},{"name":"Done","statuses":[{"id":"3"}]}]}})"));
        stub.route("/rest/agile/1.0/board/7/issue", LoopbackHttpStub::json(issues));
    }
    QString jqlAsked() const
    {
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            if (request.path() != u"/rest/agile/1.0/board/7/issue")
                continue;
            for (const auto &[name, value] : request.queryItems()) {
                if (name == "jql")
                    return PercentDecoding::decode(QString::fromLatin1(value)).value_or(QString());
            }
        }
        return QString();
    }
};

const QByteArray kJiraIssues = R"({"total":2,"issues":[
    {"key":"A-1","fields":{"status":{"id":2},"summary":"Review me","assignee":{"accountId":"me","displayName":"Jane Doe"}}},
    {"key":"A-2","fields":{"status":{"id":"1"},"summary":"Later"}}]})";
} // namespace

// The Jira feed against our own answers on the loopback stub, time scaled.
class JiraFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void boardListInFourRequests()
    {
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        h.stub.queue(kJiraBoards, LoopbackHttpStub::json(jiraBoards(0, 50, false)));
        h.stub.queue(kJiraBoards, LoopbackHttpStub::json(jiraBoards(50, 50, false)));
        h.stub.queue(kJiraBoards, LoopbackHttpStub::json(jiraBoards(100, 50, false)));
        h.stub.queue(kJiraBoards, LoopbackHttpStub::json(jiraBoards(150, 50, false)));
        h.stub.queue(kJiraBoards, LoopbackHttpStub::json(jiraBoards(200, 30, true)));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(kJiraBoards), 4);
        QCOMPARE(h.feed->boards().size(), 200);
        QCOMPARE(h.feed->boards().first().name, QStringLiteral("board 1000"));
        QCOMPARE(h.feed->displayName(), OptionalText("Jane Doe"));
        const LoopbackHttpStub::Request &asked = h.stub.received().last();
        QCOMPARE(asked.header("Authorization"), "Basic " + QByteArray("me@acme.test:jt").toBase64());
        QCOMPARE(asked.header("Accept"), QByteArray("application/json"));
        QCOMPARE(h.jqlAsked(), QStringLiteral("statusCategory != Done OR updated >= -14d"));

        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(card.value("me").toString(), QStringLiteral("JD"));
        QCOMPARE(card.value("board").toObject().value("name").toString(), QStringLiteral("Team board"));
        QCOMPARE(card.value("columns").toArray().size(), 3);
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("1 waiting for review"));
        QCOMPARE(h.feed->homeLine()->tone, std::optional<QString>("live"));
        QCOMPARE(h.feed->columnCount(), 3);
    }

    void scrumAsksForTheSprint()
    {
        JiraHarness h;
        h.board("scrum", kJiraIssues);
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.jqlAsked(), QStringLiteral("sprint in openSprints()"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("sentence");
        const QString config = QStringLiteral("/rest/agile/1.0/board/7/configuration");
        LoopbackHttpStub::Answer html{200, "text/html", "<html>portal</html>", false, {}};
        LoopbackHttpStub::Answer huge = LoopbackHttpStub::json(QByteArray(10 * 1024 * 1024, ' '));
        LoopbackHttpStub::Answer reset = LoopbackHttpStub::json(QByteArray(100000, ' '));
        reset.cutAt = 5000;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        QTest::newRow("404 board") << config << LoopbackHttpStub::json("{}", 404) << "This board no longer exists. Choose another under Apps → Jira Board.";
        QTest::newRow("403 board") << config << LoopbackHttpStub::json("{}", 403) << "Your account may not see this board. Choose another under Apps → Jira Board.";
        QTest::newRow("403 list") << kJiraBoards << LoopbackHttpStub::json("{}", 403) << "Jira answered 403. Quillmor tries again in a few minutes.";
        QTest::newRow("404 list") << kJiraBoards << LoopbackHttpStub::json("{}", 404) << "No Jira found at acme.atlassian.net. Check the site.";
        QTest::newRow("401") << kJiraMe << LoopbackHttpStub::json("{}", 401) << "Jira didn't accept the e-mail and token.";
        QTest::newRow("HTML under 200") << config << html << "Jira answered with something that is not JSON. Quillmor tries again in a few minutes.";
        QTest::newRow("10 MiB") << config << huge << "Jira's answer was larger than 4 MiB. Quillmor tries again in a few minutes.";
        QTest::newRow("reset mid-body") << config << reset << "Jira: ";
        QTest::newRow("held 20 s") << config << held << "Jira: The request timed out after 20 seconds.";
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, sentence);
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        h.stub.route(path, answer);
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QVERIFY2(h.feed->lastError()->startsWith(sentence), qPrintable(*h.feed->lastError()));
        // A failed board list does not hold back the board itself.
        if (path != kJiraBoards)
            QCOMPARE(h.feed->updatedAt(), std::nullopt);
    }

    // A refused board is not asked for again until refreshNow; the page stays active.
    void missingBoardAndSlowDown()
    {
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        h.stub.route("/rest/agile/1.0/board/7/configuration", LoopbackHttpStub::json("{}", 404));
        h.feed->start();
        QTRY_VERIFY(h.feed->lastError());
        QTRY_COMPARE(h.feed->lastWait(), JiraFeed::activeWait);
        const int asked = h.stub.requests("/rest/agile/1.0/board/7/configuration");
        h.feed->wake()->signal();
        QTest::qWait(30);
        QCOMPARE(h.stub.requests("/rest/agile/1.0/board/7/configuration"), asked);

        LoopbackHttpStub::Answer slow = LoopbackHttpStub::json("{}", 429);
        slow.headers = {{"Retry-After", "10"}};
        h.stub.route("/rest/agile/1.0/board/7/configuration", slow);
        h.feed->refreshNow();
        QTRY_COMPARE(h.feed->lastError(), OptionalText("Jira asked Quillmor to slow down. It tries again in a few minutes."));
        QTRY_COMPARE(h.feed->lastWait(), JiraFeed::rateFloor);
    }

    // An e-mail of a lone line break counts as none: nothing is asked.
    void lineBreakIsNoEmail()
    {
        JiraHarness h;
        h.secrets[JiraFeed::emailName] = QStringLiteral("\n");
        QVERIFY(!h.feed->hasToken());
        h.feed->start();
        QTRY_COMPARE(h.feed->lastWait(), JiraFeed::idleWait);
        QCOMPARE(h.stub.totalRequests(), 0);
        QCOMPARE(h.feed->snapshot().value("configured").toBool(), false);
    }

    // A 401 for the old credentials that lands after new ones were typed is dropped whole.
    void staleRejectionIgnored()
    {
        // Slow enough that the held answer outlives the change of credentials.
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.05);
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}", 401);
        held.hold = true;
        h.stub.route(kJiraMe, held);
        h.feed->start();
        QTRY_COMPARE(h.stub.requests(kJiraMe), 1);
        h.stub.route(kJiraMe, LoopbackHttpStub::json(R"({"accountId":"me","displayName":"Jane Doe"})"));
        h.secrets[JiraFeed::tokenName] = QStringLiteral("jt-2");
        h.feed->credentialsChanged();
        h.stub.release(kJiraMe);
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->lastError(), std::nullopt);
    }

    // A refresh asked for during the pause of another adds a pause of its own: two presses
    // a second apart give one pass, no sooner than 2.5 s after the first.
    void refreshBurstGivesOnePass()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.2); // the pause 300 ms, a second 200 ms
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        const QString issuesPath = QStringLiteral("/rest/agile/1.0/board/7/issue");
        const int boards = h.stub.requests(kJiraBoards);
        const int issues = h.stub.requests(issuesPath);
        QElapsedTimer since;
        since.start();
        h.feed->refreshNow();
        QTest::qWait(200);
        h.feed->refreshNow();
        QTRY_COMPARE(h.stub.requests(kJiraBoards), boards + 1);
        QVERIFY2(since.elapsed() >= 480, qPrintable(QString::number(since.elapsed())));
        QTRY_COMPARE(h.stub.requests(issuesPath), issues + 1);
        QTest::qWait(400);
        QCOMPARE(h.stub.requests(kJiraBoards), boards + 1);
        QCOMPARE(h.stub.requests(issuesPath), issues + 1);
    }

    // Opening the pane on an unwanted page reads the board list when it is over a minute
    // old, and nothing else; a fresh list, a missing token or a site that is not Jira's
    // asks nothing.
    void settingsOpenedAlone()
    {
        FakeClock clock;
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        h.wanted = false;
        h.feed->start();
        QTest::qWait(50);
        QCOMPARE(h.stub.totalRequests(), 0);

        h.feed->settingsOpened();
        QTRY_COMPARE(h.stub.requests(kJiraBoards), 1);
        QTRY_COMPARE(h.feed->boards().size(), 2);
        h.feed->settingsOpened(); // the list is fresh
        clock.advance(59);
        h.feed->settingsOpened();
        QTest::qWait(50);
        QCOMPARE(h.stub.requests(kJiraBoards), 1);

        clock.advance(2);
        h.feed->settingsOpened();
        QTRY_COMPARE(h.stub.requests(kJiraBoards), 2);
        QCOMPARE(h.stub.requests(kJiraMe), 1); // signed in once
        QCOMPARE(h.stub.requests(QStringLiteral("/rest/agile/1.0/board/7/issue")), 0);

        clock.advance(61);
        h.settings->setJiraSite(QStringLiteral("example.com"));
        h.feed->settingsOpened();
        h.settings->setJiraSite(QStringLiteral("acme.atlassian.net"));
        h.secrets.remove(JiraFeed::tokenName);
        h.feed->settingsOpened();
        QTest::qWait(50);
        QCOMPARE(h.stub.requests(kJiraBoards), 2);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(JiraFeedTest)
#include "JiraFeedTest.moc"
