#include "feeds/jira/JiraFeed.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "server/PercentDecoding.h"
#include "feeds/FeedHttp.h"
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
    // Board 7 with `columns` (the configuration's column list), answering `issues`.
    void board(const QByteArray &type, const QByteArray &issues,
               const QByteArray &columns = R"([{"name":"To Do","statuses":[{"id":"1"}]},{"name":"In Review","statuses":[{"id":"2"}]},{"name":"Done","statuses":[{"id":"3"}]}])")
    {
        stub.route("/rest/agile/1.0/board/7/configuration",
                   LoopbackHttpStub::json(R"({"name":"Team board",)" + (type.isEmpty() ? QByteArray() : "\"type\":\"" + type + "\",")
                                          + R"("columnConfig":{"columns":)" + columns + "}}"));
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
// To Do, In Progress, Code Review and Done, one status each (1 to 4).
const QByteArray kJiraFourColumns = R"([{"name":"To Do","statuses":[{"id":"1"}]},{"name":"In Progress","statuses":[{"id":"2"}]},
    {"name":"Code Review","statuses":[{"id":"3"}]},{"name":"Done","statuses":[{"id":"4"}]}])";

// Issues written as "<status>" or "<status>m" (the signed-in user's), one per word, with
// "total" `total`, or none when it is absent.
QByteArray jiraIssueList(const QByteArray &spec, std::optional<int> total)
{
    QByteArrayList issues;
    for (const QByteArray &word : spec.split(' ')) {
        if (word.isEmpty())
            continue;
        const bool mine = word.endsWith('m');
        const QByteArray status = mine ? word.chopped(1) : word;
        issues.append(R"({"key":"A-)" + QByteArray::number(issues.size() + 1) + R"(","fields":{"status":{"id":")" + status
                      + R"("},"summary":"Card","assignee":{"accountId":")" + (mine ? "me" : "ann") + R"(","displayName":"X Y"}}})");
    }
    return "{" + (total ? "\"total\":" + QByteArray::number(*total) + "," : QByteArray()) + "\"issues\":[" + issues.join(',') + "]}";
}

// The whole of a board's issues in one answer.
QByteArray jiraIssueList(const QByteArray &spec)
{
    const QByteArray words = spec.simplified();
    return jiraIssueList(spec, words.isEmpty() ? 0 : int(words.count(' ')) + 1);
}

// `count` issues in To Do.
QByteArray jiraPage(int count, std::optional<int> total)
{
    return jiraIssueList(QByteArrayList(count, "1").join(' '), total);
}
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
        // A body past the cap must stream up to it within the request's deadline: 20 s scaled
        // to 2 s rather than 200 ms, so a busy or instrumented machine still gets there.
        std::optional<ScopedTimeScale> roomy;
        if (answer.body.size() > FeedHttp::defaultCap)
            roomy.emplace(0.1);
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

    // A 429 holds every request until its Retry-After has passed, and the next pass comes
    // 5 s after that, never sooner than 30 s; without a usable header Jira gets 300 s.
    void slowDown_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<double>("wait");
        QTest::newRow("no Retry-After") << QByteArray() << 305.0;
        QTest::newRow("Retry-After not a number") << QByteArray("soon") << 305.0;
        QTest::newRow("Retry-After 120") << QByteArray("120") << 125.0;
        QTest::newRow("Retry-After 10: the floor") << QByteArray("10") << 30.0;
    }
    void slowDown()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(double, wait);
        JiraHarness h;
        h.board("kanban", kJiraIssues);
        LoopbackHttpStub::Answer slow = LoopbackHttpStub::json("{}", 429);
        if (!retryAfter.isEmpty())
            slow.headers = {{"Retry-After", retryAfter}};
        h.stub.route(QStringLiteral("/rest/agile/1.0/board/7/issue"), slow);
        h.feed->start();
        QTRY_COMPARE(h.feed->lastError(), OptionalText("Jira asked Quillmor to slow down. It tries again in a few minutes."));
        QTRY_VERIFY(h.feed->lastWait() != JiraFeed::activeWait);
        QVERIFY2(std::abs(h.feed->lastWait() - wait) < 3, qPrintable(QString::number(h.feed->lastWait())));
        // A poke from the bar during the hold asks nothing.
        const int asked = h.stub.totalRequests();
        h.feed->wake()->signal();
        QTest::qWait(50);
        QCOMPARE(h.stub.totalRequests(), asked);
    }

    // Issues are read 100 at a time up to 300, until a page comes back empty or "total" is
    // reached; an answer without "total" is taken as the whole list.
    void issuePages_data()
    {
        QTest::addColumn<QList<QByteArray>>("pages");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("issues");
        QTest::newRow("no total: one page") << QList<QByteArray>{jiraPage(100, std::nullopt), jiraPage(100, std::nullopt)} << 1 << 100;
        QTest::newRow("total 250") << QList<QByteArray>{jiraPage(100, 250), jiraPage(100, 250), jiraPage(50, 250)} << 3 << 250;
        QTest::newRow("total over 300: three pages")
            << QList<QByteArray>{jiraPage(100, 900), jiraPage(100, 900), jiraPage(100, 900), jiraPage(100, 900)} << 3 << 300;
        QTest::newRow("an empty page ends early") << QList<QByteArray>{jiraPage(100, 500), jiraPage(0, 500), jiraPage(100, 500)} << 2 << 100;
    }
    void issuePages()
    {
        QFETCH(QList<QByteArray>, pages);
        QFETCH(int, asked);
        QFETCH(int, issues);
        JiraHarness h;
        h.board("kanban", jiraPage(0, 0));
        const QString path = QStringLiteral("/rest/agile/1.0/board/7/issue");
        for (const QByteArray &page : pages)
            h.stub.queue(path, LoopbackHttpStub::json(page));
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.stub.requests(path), asked);
        QCOMPARE(h.feed->snapshot().value("columns").toArray().at(0).toObject().value("count").toInt(), issues);
    }

    // The glance line: the user's cards waiting for review, else the user's cards past the
    // first column, else every open card; the done column never counts, and the only-mine
    // choice narrows the columns sent but not the line.
    void glanceLine_data()
    {
        QTest::addColumn<QByteArray>("issues");
        QTest::addColumn<bool>("accountKnown");
        QTest::addColumn<bool>("onlyMine");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        // To Do 4 (1 mine), In Progress 2 (1 mine), Code Review 1 (mine), Done 5 (2 mine).
        const QByteArray board = "1m 1 1 1 2m 2 3m 4m 4m 4 4 4";
        QTest::newRow("review") << board << true << false << "1 waiting for review" << "live";
        QTest::newRow("review, only mine shown") << board << true << true << "1 waiting for review" << "live";
        QTest::newRow("in progress") << QByteArray("1m 1 1 1 2m 2 3 4m 4m 4 4 4") << true << false << "1 of yours in progress" << "";
        QTest::newRow("mine only in the first and done columns") << QByteArray("1m 1 1 1 2 2 3 4m 4m 4 4 4") << true << false << "7 cards open" << "";
        QTest::newRow("every open card, only mine shown") << QByteArray("1m 1 1 1 2 2 3 4m 4m 4 4 4") << true << true << "7 cards open" << "";
        QTest::newRow("account not known") << board << false << false << "7 cards open" << "";
        QTest::newRow("one open card") << QByteArray("1 4m 4") << true << false << "1 card open" << "";
        QTest::newRow("empty board") << QByteArray() << true << false << "0 cards open" << "";
    }
    void glanceLine()
    {
        QFETCH(QByteArray, issues);
        QFETCH(bool, accountKnown);
        QFETCH(bool, onlyMine);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        JiraHarness h;
        h.board("kanban", jiraIssueList(issues), kJiraFourColumns);
        if (!accountKnown)
            h.stub.route(kJiraMe, LoopbackHttpStub::json(R"({"displayName":"Jane Doe"})"));
        h.settings->setJiraOnlyMine(onlyMine);
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QCOMPARE(h.feed->homeLine(), (std::optional<Feed::HomeLine>(Feed::HomeLine{line, tone, std::nullopt, {}})));

        const QJsonArray columns = h.feed->snapshot().value("columns").toArray();
        QCOMPARE(columns.size(), 4);
        for (const QJsonValue &value : columns) {
            const QJsonObject column = value.toObject();
            if (onlyMine)
                QCOMPARE(column.value("count").toInt(), column.value("mine").toInt());
        }
        if (onlyMine)
            QCOMPARE(columns.at(0).toObject().value("cards").toArray().size(), 1);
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
