#include "feeds/jira/JiraBoard.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

namespace {
QJsonArray jiraArray(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

QByteArray jiraIssue(const QByteArray &key, const QByteArray &status, const QByteArray &more = {})
{
    return "{\"key\":\"" + key + "\",\"fields\":{\"status\":{\"id\":" + status + "}" + more + "}}";
}

QStringList jiraKeys(const JiraBoard::Column &column)
{
    QStringList keys;
    for (const JiraBoard::Card &card : column.cards)
        keys.append(card.key);
    return keys;
}
} // namespace

// A board's columns and cards from Jira's answers, and the site check.
class JiraBoardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsFromStatuses()
    {
        // Status ids as numbers in the configuration and as text in the issues; a column
        // without statuses is left out; a status listed twice stays with the first column.
        const QJsonArray config = jiraArray(R"([
            {"name":"To Do","statuses":[{"id":10001},{"id":"10002"}]},
            {"name":"Empty","statuses":[]},
            {"name":"Doing","statuses":[{"id":"10002"},{"id":10003},{"self":"no id"}]},
            {"statuses":[{"id":"10004"}]}])");
        QByteArray issues = "[";
        for (int i = 0; i < 12; ++i)
            issues += jiraIssue("A-" + QByteArray::number(i), "\"10001\"", ",\"updated\":\"2024-05-01T09:00:0" + QByteArray::number(i % 10) + ".000+0000\"") + ",";
        issues += jiraIssue("B-1", "10003", R"(,"assignee":{"accountId":"me","displayName":"Anna-Maria van Dijk"},"priority":{"name":"Medium"})") + ",";
        issues += jiraIssue("B-2", "10003", R"(,"assignee":{"accountId":"me","displayName":"x"},"priority":{"name":"Highest"})") + ",";
        issues += jiraIssue("B-3", "10003", R"(,"assignee":{"accountId":"you"},"priority":{"name":"Blocker"},"summary":"\n\nFix login\nmore")") + ",";
        for (int i = 0; i < 5; ++i)
            issues += jiraIssue("D-" + QByteArray::number(i), "10004", ",\"updated\":\"2024-05-0" + QByteArray::number(i + 1) + "T09:00:00+0200\"") + ",";
        issues += jiraIssue("D-9", "10004") + ",";
        issues += jiraIssue("X-1", "99999") + "]";
        const QList<JiraBoard::Column> columns = JiraBoard::columns(config, jiraArray(issues), "me", false);
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns.at(0).name, QStringLiteral("To Do"));
        QCOMPARE(columns.at(0).count, 12);
        QCOMPARE(columns.at(0).cards.size(), JiraBoard::topCards);
        QCOMPARE(columns.at(1).name, QStringLiteral("Doing"));
        QCOMPARE(jiraKeys(columns.at(1)), (QStringList{"B-2", "B-1", "B-3"}));
        QCOMPARE(columns.at(1).mine, 2);
        QCOMPARE(columns.at(1).cards.at(1).who, QStringLiteral("AD"));
        QCOMPARE(columns.at(1).cards.at(2).summary, QStringLiteral("Fix login"));
        QCOMPARE(columns.at(2).name, QStringLiteral("Column"));
        QVERIFY(columns.at(2).done);
        QCOMPARE(columns.at(2).count, 6);
        QCOMPARE(jiraKeys(columns.at(2)), (QStringList{"D-4", "D-3"}));

        const QList<JiraBoard::Column> mine = JiraBoard::columns(config, jiraArray(issues), "me", true);
        QCOMPARE(mine.at(0).count, 0);
        QCOMPARE(mine.at(1).count, 2);
        for (const JiraBoard::Column &column : mine)
            QCOMPARE(column.count, column.mine);
        const QList<JiraBoard::Column> nobody = JiraBoard::columns(config, jiraArray(issues), QString(), true);
        QCOMPARE(nobody.size(), 3);
        QVERIFY(std::all_of(nobody.begin(), nobody.end(), [](const auto &c) { return c.count == 0 && c.cards.isEmpty(); }));

        // A single column is no done column and keeps 8 cards.
        const QList<JiraBoard::Column> single = JiraBoard::columns(jiraArray(R"([{"name":"Only","statuses":[{"id":1}]}])"),
                                                                   jiraArray("[" + jiraIssue("S-1", "1") + "]"), "me", false);
        QVERIFY(!single.at(0).done);
    }

    // Only a line feed on its own ends a line: a carriage return and a line feed are one
    // character and stay inside the line.
    void summaries_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty lines first") << "\n\nFix login\nmore" << "Fix login";
        QTest::newRow("only line feeds") << "\n\n" << "";
        QTest::newRow("carriage return and line feed") << "Fix login\r\nmore" << "Fix login\r\nmore";
        QTest::newRow("both kinds") << "Fix login\r\nmore\nrest" << "Fix login\r\nmore";
        QTest::newRow("starts with CRLF") << "\r\nFix login" << "\r\nFix login";
        QTest::newRow("lone carriage return") << "Fix\rlogin\nmore" << "Fix\rlogin";
    }
    void summaries()
    {
        QFETCH(QString, summary);
        QFETCH(QString, shown);
        const QJsonObject issue{{"key", "S-1"}, {"fields", QJsonObject{{"status", QJsonObject{{"id", "1"}}}, {"summary", summary}}}};
        const QList<JiraBoard::Column> columns = JiraBoard::columns(jiraArray(R"([{"name":"Only","statuses":[{"id":1}]}])"), QJsonArray{issue}, "me", false);
        QCOMPARE(columns.at(0).cards.at(0).summary, shown);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words and more") << "Anna-Maria van Dijk" << "AD";
        QTest::newRow("full stop") << "j.doe" << "JD";
        QTest::newRow("one") << "Cher" << "C";
        QTest::newRow("digit first") << "3D Studio" << "S";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no letters") << "42 -- 7" << "";
        QTest::newRow("sharp s") << QString::fromUtf8("ßen") << "SS";
        QTest::newRow("accented") << QString::fromUtf8("élodie Ørsted") << QString::fromUtf8("ÉØ");
        // The first character whole: a letter and its combining accent stay together.
        QTest::newRow("combining accent") << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
        QTest::newRow("combining accent, last word") << QStringLiteral("anna e\u0308va") << QStringLiteral("AE\u0308");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(JiraBoard::initials(name), initials);
    }

    void host_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("host");
        QTest::newRow("bare") << "acme.atlassian.net" << "acme.atlassian.net";
        QTest::newRow("capitals, scheme, slash, spaces") << "  HTTPS://Acme.Atlassian.NET/ \n" << "acme.atlassian.net";
        QTest::newRow("http") << "http://acme.atlassian.net/jira/boards" << "acme.atlassian.net";
        QTest::newRow("the suffix alone") << "atlassian.net" << "";
        QTest::newRow("dot and suffix") << ".atlassian.net" << "";
        QTest::newRow("port") << "acme.atlassian.net:443" << "";
        QTest::newRow("custom domain") << "jira.acme.com" << "";
        QTest::newRow("two dots") << "acme..atlassian.net" << "";
        QTest::newRow("leading hyphen") << "-acme.atlassian.net" << "";
        QTest::newRow("underscore") << "ac_me.atlassian.net" << "";
        QTest::newRow("evil-atlassian.net") << "evil-atlassian.net" << "";
        QTest::newRow("user part") << "me@acme.atlassian.net" << "";
        QTest::newRow("query") << "acme.atlassian.net?x=1" << "";
        QTest::newRow("suffix inside") << "acme.atlassian.net.evil.test" << "";
    }
    void host()
    {
        QFETCH(QString, site);
        QFETCH(QString, host);
        QCOMPARE(JiraBoard::host(site).value_or(QString()), host);
    }

    void rankAndDate()
    {
        QCOMPARE(JiraBoard::rank("HIGH"), 1);
        QCOMPARE(JiraBoard::rank("Major"), 2);
        QCOMPARE(JiraBoard::rank(""), 2);
        QCOMPARE(JiraBoard::rank("Trivial"), 4);
        const QDateTime utc(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        QCOMPARE(JiraBoard::date(QJsonValue("2024-05-01T11:30:00.000+0200")), std::optional<QDateTime>(utc));
        QCOMPARE(JiraBoard::date(QJsonValue("2024-05-01T09:30:00+0000")), std::optional<QDateTime>(utc));
        QCOMPARE(JiraBoard::date(QJsonValue("2024-05-01T09:30:00Z")), std::optional<QDateTime>(utc));
        QCOMPARE(JiraBoard::date(QJsonValue("2024-05-01T09:30:00")), std::nullopt);
        QCOMPARE(JiraBoard::date(QJsonValue(5)), std::nullopt);
    }
};

QUILLMOR_TEST(JiraBoardTest)
#include "JiraBoardTest.moc"
