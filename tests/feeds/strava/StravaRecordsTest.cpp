#include "feeds/strava/StravaActivity.h"
#include "feeds/strava/StravaStats.h"
#include "feeds/strava/StravaTokenResponse.h"
#include "feeds/strava/StravaTokens.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

namespace {
QJsonValue parsed(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]");
    return document.array().at(0);
}

// An activity with every required field, `extra` spliced in after them.
QByteArray activity(const QByteArray &extra = {}, const QByteArray &id = "1")
{
    return R"({"id":)" + id + R"(,"name":"Morning Run","distance":5000.5,"moving_time":1500,"elapsed_time":1600,"type":"Run","start_date":"2026-03-14T07:00:00Z")"
           + extra + "}";
}
} // namespace

// Strava's answers and the stored token set, read by the rules every record shares.
class StravaRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void activities_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("check"); // what to look at when it reads
        QTest::newRow("plain") << activity() << true << "sport:Run";
        QTest::newRow("sport type") << activity(R"(,"sport_type":"TrailRun")") << true << "sport:TrailRun";
        QTest::newRow("sport type null") << activity(R"(,"sport_type":null)") << true << "sport:Run";
        QTest::newRow("sport type a number") << activity(R"(,"sport_type":5)") << false << "";
        QTest::newRow("id 5.0 is whole") << activity({}, "5.0") << true << "id:5";
        QTest::newRow("id 5.5") << activity({}, "5.5") << false << "";
        QTest::newRow("id 2^63") << activity({}, "9223372036854775808") << false << "";
        QTest::newRow("id 2^63-1") << activity({}, "9223372036854775807") << true << "id:9223372036854775807";
        QTest::newRow("id 1e20") << activity({}, "1e20") << false << "";
        QTest::newRow("id a text") << activity({}, "\"5\"") << false << "";
        QTest::newRow("no start date") << QByteArray(activity()).replace(R"(,"start_date":"2026-03-14T07:00:00Z")", "") << false << "";
        QTest::newRow("distance a text") << QByteArray(activity()).replace("5000.5", "\"5000\"") << false << "";
        QTest::newRow("name null") << QByteArray(activity()).replace("\"Morning Run\"", "null") << false << "";
        QTest::newRow("map without polyline") << activity(R"(,"map":{"id":"a1"})") << true << "map:absent";
        QTest::newRow("map with polyline") << activity(R"(,"map":{"summary_polyline":"_p~iF~ps|U"})") << true << "map:_p~iF~ps|U";
        QTest::newRow("no map") << activity() << true << "map:none";
        QTest::newRow("map a text") << activity(R"(,"map":"x")") << false << "";
        QTest::newRow("trainer a number") << activity(R"(,"trainer":1)") << false << "";
        QTest::newRow("kudos 3.0") << activity(R"(,"kudos_count":3.0,"trainer":true)") << true << "kudos:3";
        QTest::newRow("kudos 2.5") << activity(R"(,"kudos_count":2.5)") << false << "";
        QTest::newRow("not an object") << QByteArray("[]") << false << "";
    }
    void activities()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, check);
        const StravaRead<StravaActivity> read = StravaActivity::fromJson(parsed(json));
        QCOMPARE(bool(read), reads);
        QCOMPARE(read.error.isEmpty(), reads);
        if (!reads)
            return;
        const QString what = check.section(u':', 0, 0);
        const QString value = check.section(u':', 1);
        if (what == u"sport")
            QCOMPARE(read->sport(), value);
        else if (what == u"id")
            QCOMPARE(QString::number(read->id), value);
        else if (what == u"kudos")
            QCOMPARE(QString::number(read->kudos_count.value_or(-1)), value);
        else if (value == u"none")
            QVERIFY(!read->map);
        else if (value == u"absent")
            QVERIFY(read->map && !read->map->summary_polyline);
        else
            QCOMPARE(read->map->summary_polyline.value_or(QString()), value);
    }

    // One unreadable element makes the whole page unreadable.
    void pageFailsWhole()
    {
        QVERIFY(StravaActivity::listFromJson(parsed("[" + activity() + "," + activity() + "]")));
        QVERIFY(!StravaActivity::listFromJson(parsed("[" + activity() + "," + activity(R"(,"sport_type":5)") + "]")));
        QVERIFY(!StravaActivity::listFromJson(parsed(activity())));
    }

    void stats()
    {
        const QByteArray full = R"({"count":3,"distance":1200.5,"moving_time":600,"elevation_gain":12})";
        StravaRead<StravaStats> read = StravaStats::fromJson(parsed("{}"));
        QVERIFY(read);
        QCOMPARE(*read, StravaStats());
        read = StravaStats::fromJson(parsed(R"({"ytd_run_totals":{"count":3,"distance":1200.5,"moving_time":600},"ytd_ride_totals":)" + full
                                            + R"(,"recent_swim_totals":)" + full + "}"));
        QVERIFY(read);
        QCOMPARE(read->ytdRun, StravaTotal());
        QCOMPARE(read->ytdRide, (StravaTotal{3, 1200.5, 600, 12}));
        QCOMPARE(read->recentSwim, (StravaTotal{3, 1200.5, 600, 12}));
        QVERIFY(!StravaStats::fromJson(parsed("[]")));
        QVERIFY(!StravaTotal::fromJson(parsed(R"({"count":3.5,"distance":1,"moving_time":1,"elevation_gain":1})")));
    }

    void tokenAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("athlete"); // "-" without one, "id/name" with ("?" for no name)
        const QByteArray head = R"({"access_token":"a1","refresh_token":"r1","expires_at":1773500000)";
        QTest::newRow("no athlete") << head + "}" << true << "-";
        QTest::newRow("athlete null") << head + R"(,"athlete":null})" << true << "-";
        QTest::newRow("athlete without name") << head + R"(,"athlete":{"id":7}})" << true << "7/?";
        QTest::newRow("athlete with name") << head + R"(,"athlete":{"id":7,"firstname":"Ada"}})" << true << "7/Ada";
        QTest::newRow("athlete without id") << head + R"(,"athlete":{"firstname":"Ada"}})" << false << "";
        QTest::newRow("expiry 5.5") << QByteArray(head).replace("1773500000", "5.5") + "}" << false << "";
        QTest::newRow("no refresh token") << QByteArray(head).replace(R"("refresh_token":"r1",)", "") + "}" << false << "";
        QTest::newRow("space in the token") << QByteArray(head).replace("\"a1\"", "\"a 1\"") + "}" << false << "";
        QTest::newRow("line break in the refresh token") << QByteArray(head).replace("\"r1\"", "\"r1\\r\\nX-Evil: 1\"") + "}" << false << "";
        QTest::newRow("non-ASCII in the token") << QByteArray(head).replace("\"a1\"", "\"a\\u00e91\"") + "}" << false << "";
    }
    void tokenAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, athlete);
        const StravaRead<StravaTokenResponse> read = StravaTokenResponse::fromJson(parsed(json));
        QCOMPARE(bool(read), reads);
        if (!reads)
            return;
        QCOMPARE(read->access_token, QStringLiteral("a1"));
        if (athlete == u"-") {
            QVERIFY(!read->athlete);
        } else {
            QVERIFY(read->athlete);
            QCOMPARE(QString::number(read->athlete->id) + u'/' + read->athlete->firstname.value_or(QStringLiteral("?")), athlete);
        }
    }

    void storedTokens()
    {
        const StravaTokens tokens{QStringLiteral("acc"), QStringLiteral("ref"), 1773500000, 42, QString(), QStringLiteral("read,activity:read_all")};
        QCOMPARE(StravaTokens::fromText(tokens.toText()), tokens);
        for (const char *key : {"access", "refresh", "expiresAt", "athleteID", "firstName", "scope"}) {
            QJsonObject missing = tokens.toJson();
            missing.remove(QLatin1String(key));
            QVERIFY2(!StravaTokens::fromText(QString::fromUtf8(QJsonDocument(missing).toJson())), key);
        }
        QJsonObject wrong = tokens.toJson();
        wrong.insert(QStringLiteral("athleteID"), QStringLiteral("42"));
        QVERIFY(!StravaTokens::fromText(QString::fromUtf8(QJsonDocument(wrong).toJson())));
        QVERIFY(!StravaTokens::fromText(QStringLiteral("not json")));
        StravaTokens other = tokens;
        other.scope = QStringLiteral("read");
        QVERIFY(other != tokens);
    }
};

QUILLMOR_TEST(StravaRecordsTest)
#include "StravaRecordsTest.moc"
