#include "feeds/strava/StravaData.h"
#include "support/EncodedPolyline.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>


using namespace StravaData;

namespace {
const Units metric{true, true};
const Units imperial{false, true};

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

StravaActivity run(const QString &start, const QString &type = QStringLiteral("Run"), double distance = 5000, qint64 moving = 1500)
{
    StravaActivity a;
    a.id = 1;
    a.name = QStringLiteral("Run");
    a.type = type;
    a.distance = distance;
    a.moving_time = moving;
    a.elapsed_time = moving;
    a.start_date = start;
    return a;
}

using EncodedPolyline::encode;
} // namespace

// The card data: its texts, weeks, start texts, routes and error lines.
class StravaDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        QTest::newRow("swim metres") << distance(1500, "swim", metric) << "1500 m";
        QTest::newRow("swim yards") << distance(1500, "swim", imperial) << "1640 yd";
        QTest::newRow("run km") << distance(10000, "run", metric) << "10.0 km";
        QTest::newRow("run miles") << distance(10000, "run", imperial) << "6.2 mi";
        QTest::newRow("ride past 100 km") << distance(123456, "ride", metric) << "123 km";
        QTest::newRow("ride miles") << distance(123456, "ride", imperial) << "76.7 mi";
        QTest::newRow("printf's tie") << distance(250, "run", metric) << "0.2 km";
        QTest::newRow("just under 100") << distance(99949, "ride", metric) << "99.9 km";
        QTest::newRow("elevation half away") << elevation(0.5, metric) << "1 m";
        QTest::newRow("elevation feet") << elevation(100, imperial) << "328 ft";
        QTest::newRow("duration short") << duration(59) << "0:59";
        QTest::newRow("duration long") << duration(3725) << "1:02:05";
        QTest::newRow("hours short") << hours(59) << "0 min";
        QTest::newRow("hours long") << hours(3725) << "1 h 02 min";
        QTest::newRow("run pace") << pace(3.0, "run", metric).value_or("-") << "5:33 /km";
        QTest::newRow("walk pace miles") << pace(1.5, "walk", imperial).value_or("-") << "17:53 /mi";
        QTest::newRow("swim pace") << pace(1.0, "swim", metric).value_or("-") << "1:40 /100 m";
        QTest::newRow("swim pace yards") << pace(1.0, "swim", imperial).value_or("-") << "1:31 /100 yd";
        QTest::newRow("ride speed") << pace(8.0, "ride", metric).value_or("-") << "28.8 km/h";
        QTest::newRow("ride mph") << pace(8.0, "ride", imperial).value_or("-") << "17.9 mph";
        QTest::newRow("too slow") << pace(0.05, "run", metric).value_or("-") << "-";
        QTest::newRow("no speed") << pace(std::nullopt, "ride", metric).value_or("-") << "-";
        QTest::newRow("weight training") << sportLabel("WeightTraining") << "Weight training";
        QTest::newRow("fixed label") << sportLabel("EMountainBikeRide") << "E-mountain bike ride";
        QTest::newRow("empty type") << sportLabel("") << "Activity";
        QTest::newRow("other group") << group("WeightTraining") << "other";
        QTest::newRow("case matters") << group("run") << "other";
        QTest::newRow("hike walks") << group("Hike") << "walk";
        QTest::newRow("unknown group label") << groupLabel("yoga") << "Other";
    }
    void texts()
    {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    void weekStarts_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("thisWeek");
        QTest::addColumn<QDateTime>("lastWeek");
        // Wednesday 18 March 2026, Amsterdam at +01:00.
        QTest::newRow("Monday first") << QByteArray("Europe/Amsterdam") << int(Qt::Monday) << utc("2026-03-18T11:00:00Z")
                                      << utc("2026-03-15T23:00:00Z") << utc("2026-03-08T23:00:00Z");
        QTest::newRow("Sunday first") << QByteArray("Europe/Amsterdam") << int(Qt::Sunday) << utc("2026-03-18T11:00:00Z")
                                      << utc("2026-03-14T23:00:00Z") << utc("2026-03-07T23:00:00Z");
        QTest::newRow("at the very start") << QByteArray("Europe/Amsterdam") << int(Qt::Monday) << utc("2026-03-15T23:00:00Z")
                                           << utc("2026-03-15T23:00:00Z") << utc("2026-03-08T23:00:00Z");
        QTest::newRow("a second before") << QByteArray("Europe/Amsterdam") << int(Qt::Monday) << utc("2026-03-15T22:59:59Z")
                                         << utc("2026-03-08T23:00:00Z") << utc("2026-03-01T23:00:00Z");
        // Summer time began on Sunday 29 March: last week is 7 days back by the calendar,
        // one hour less than 604800 s.
        QTest::newRow("across summer time") << QByteArray("Europe/Amsterdam") << int(Qt::Monday) << utc("2026-04-01T10:00:00Z")
                                            << utc("2026-03-29T22:00:00Z") << utc("2026-03-22T23:00:00Z");
        QTest::newRow("New York, Sunday first") << QByteArray("America/New_York") << int(Qt::Sunday) << utc("2026-03-18T03:00:00Z")
                                                << utc("2026-03-15T04:00:00Z") << utc("2026-03-08T05:00:00Z");
    }
    void weekStarts()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, firstDay);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, thisWeek);
        QFETCH(QDateTime, lastWeek);
        const Calendar calendar{Qt::DayOfWeek(firstDay), QTimeZone(zone), QStringLiteral("en_US")};
        const auto [start, before] = StravaData::weekStarts(now, calendar);
        QCOMPARE(start.toUTC(), thisWeek);
        QCOMPARE(before.toUTC(), lastWeek);
    }

    // An activity at the very start of this week counts for this week, one a second earlier
    // for last week; one before last week's start only among "latest".
    void weekEdges()
    {
        const Calendar calendar{Qt::Monday, QTimeZone("Europe/Amsterdam"), QStringLiteral("en_NL")};
        const QDateTime now = utc("2026-03-18T11:00:00Z");
        QList<StravaActivity> list{run("2026-03-15T23:00:00Z"), run("2026-03-15T22:59:59Z", "Ride", 20000, 3600),
                                   run("2026-03-08T22:59:59Z", "Swim", 1000, 900), run("bad date", "Walk")};
        const QJsonObject card = snapshot(list, std::nullopt, now, metric, calendar);
        const QJsonArray weeks = card.value("weeks").toArray();
        QCOMPARE(weeks.size(), 2);
        // Run has 1500 s this week, ride 0: run first.
        QCOMPARE(weeks.at(0)["sport"].toString(), "run");
        QCOMPARE(weeks.at(0)["this"]["n"].toInt(), 1);
        QCOMPARE(weeks.at(0)["last"]["n"].toInt(), 0);
        QCOMPARE(weeks.at(0)["last"]["dist"].toString(), QString());
        QCOMPARE(weeks.at(1)["sport"].toString(), "ride");
        QCOMPARE(weeks.at(1)["last"]["n"].toInt(), 1);
        QCOMPARE(weeks.at(1)["last"]["distM"].toInt(), 20000);
        QCOMPARE(weeks.at(1)["last"]["timeText"].toString(), "1 h 00 min");
        const QJsonArray latest = card.value("latest").toArray();
        QCOMPARE(latest.size(), 4);
        QCOMPARE(latest.at(2)["sport"].toString(), "swim");
        QCOMPARE(latest.at(3)["when"].toString(), QString()); // unreadable start: the oldest
    }

    // Equal moving times keep the group table's order, whatever order the list has.
    void tiedWeeks()
    {
        const Calendar calendar{Qt::Monday, QTimeZone::utc(), QStringLiteral("en_US")};
        const QDateTime now = utc("2026-03-18T11:00:00Z");
        const QList<StravaActivity> list{run("2026-03-17T08:00:00Z", "Yoga", 0, 600), run("2026-03-17T09:00:00Z", "Hike", 0, 600),
                                         run("2026-03-17T10:00:00Z", "Ride", 0, 600), run("2026-03-10T10:00:00Z", "Hike", 0, 60)};
        const QJsonArray weeks = snapshot(list, std::nullopt, now, metric, calendar).value("weeks").toArray();
        QStringList order;
        for (const QJsonValue &week : weeks)
            order << week["sport"].toString();
        QCOMPARE(order, QStringList({"walk", "ride", "other"}));
        QCOMPARE(weeks.at(0)["this"]["dist"].toString(), QString());
        QCOMPARE(weeks.at(0)["this"]["distM"].toInt(), 0);
    }

    void emptyAndTotals()
    {
        const Calendar calendar{Qt::Monday, QTimeZone::utc(), QStringLiteral("en_US")};
        const QDateTime now = utc("2026-03-18T11:00:00Z");
        const QJsonObject empty = snapshot({}, std::nullopt, now, metric, calendar);
        QCOMPARE(empty, QJsonObject({{"latest", QJsonArray()}, {"weeks", QJsonArray()}, {"ytd", QJsonArray()}, {"year", "2026"}, {"hasStats", false}}));
        StravaStats stats;
        stats.ytdRide = StravaTotal{12, 123456, 3725, 900.4};
        stats.ytdSwim = StravaTotal{0, 1500, 600, 0};
        stats.ytdRun = StravaTotal{1, 10000, 3000, 50};
        const QJsonObject card = snapshot({}, stats, now, imperial, calendar);
        QCOMPARE(card.value("hasStats").toBool(), true);
        const QJsonArray ytd = card.value("ytd").toArray();
        QCOMPARE(ytd.size(), 2);
        QCOMPARE(ytd.at(0).toObject(), QJsonObject({{"sport", "run"}, {"label", "Run"}, {"n", 1}, {"dist", "6.2 mi"}, {"time", "50 min"}, {"elev", "164 ft"}}));
        QCOMPARE(ytd.at(1)["dist"].toString(), "76.7 mi");
        QCOMPARE(ytd.at(1)["time"].toString(), "1 h 02 min");
    }

    void activityRows()
    {
        const Calendar calendar{Qt::Monday, QTimeZone::utc(), QStringLiteral("en_US")};
        const QDateTime now = utc("2026-03-18T11:00:00Z");
        StravaActivity swim = run("2026-03-18T07:00:00Z", "Swim", 1500, 1500);
        swim.kilojoules = 0.3;
        swim.total_elevation_gain = 0.9;
        swim.max_speed = 2;
        swim.average_speed = 1;
        swim.average_heartrate = 141.5;
        swim.kudos_count = 0;
        swim.pr_count = 0;
        swim.trainer = true;
        const QJsonObject row = activityRow(swim, now, imperial, calendar);
        QCOMPARE(row.value("dist").toString(), "1640 yd");
        QCOMPARE(row.value("pace").toString(), "1:31 /100 yd");
        QCOMPARE(row.value("kj"), QJsonValue(0));
        QCOMPARE(row.value("hr"), QJsonValue(142));
        QCOMPARE(row.value("kudos"), QJsonValue(0));
        QCOMPARE(row.value("indoor"), QJsonValue(true));
        for (const char *absent : {"elev", "maxSpeed", "prs", "hrMax"})
            QVERIFY2(!row.contains(QLatin1String(absent)), absent);
        QCOMPARE(row.value("route").toArray(), QJsonArray());

        StravaActivity lift = run("2026-03-18T07:00:00Z", "WeightTraining", 0, 59);
        lift.average_speed = 3;
        lift.max_speed = 8;
        const QJsonObject liftRow = activityRow(lift, now, metric, calendar);
        QCOMPARE(liftRow.value("label").toString(), "Weight training");
        QCOMPARE(liftRow.value("sport").toString(), "other");
        QCOMPARE(liftRow.value("dist").toString(), QString());
        QCOMPARE(liftRow.value("moving").toString(), "0:59");
        QCOMPARE(liftRow.value("maxSpeed").toString(), "28.8 km/h");
        QVERIFY(!liftRow.contains("pace")); // no distance
    }

    void when_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("clock24h");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expected");
        // Now: Saturday 14 March 2026, 09:26:53 UTC.
        QTest::newRow("today 24 h") << "en_NL" << true << QByteArray("UTC") << "2026-03-14T07:00:00Z" << "2026-03-14T08:00:00Z" << "Today · 08:00";
        QTest::newRow("today 12 h") << "en_US" << false << QByteArray("UTC") << "2026-03-14T07:00:00Z" << "2026-03-14T08:00:00Z" << "Today · 8:00 AM";
        QTest::newRow("today 12 h en_NL") << "en_NL" << false << QByteArray("UTC") << "2026-03-14T07:00:00Z" << "2026-03-14T20:15:00Z" << "Today · 8:15 pm";
        QTest::newRow("yesterday") << "en_US" << false << QByteArray("UTC") << "2026-03-13T18:30:00Z" << "" << "Yesterday · 6:30 PM";
        QTest::newRow("weekday en_US") << "en_US" << false << QByteArray("UTC") << "2026-03-10T06:05:00Z" << "2026-03-10T07:05:00Z"
                                       << "Tue, Mar 10 · 7:05 AM";
        QTest::newRow("weekday en_NL") << "en_NL" << true << QByteArray("UTC") << "2026-03-10T06:05:00Z" << "2026-03-10T07:05:00Z"
                                       << "Tue, 10 Mar · 07:05";
        QTest::newRow("unreadable local uses the start") << "en_NL" << true << QByteArray("UTC") << "2026-03-10T06:05:00Z" << "2026-03-10T07:05:00"
                                                         << "Tue, 10 Mar · 06:05";
        // In Amsterdam it is already Sunday: Saturday's late run is yesterday there.
        QTest::newRow("the calendar's day") << "en_NL" << true << QByteArray("Europe/Amsterdam") << "2026-03-14T22:00:00Z" << "2026-03-14T23:00:00Z"
                                            << "Yesterday · 23:00";
        QTest::newRow("fractions refused") << "en_NL" << true << QByteArray("UTC") << "2026-03-14T07:00:00.5Z" << "" << "";
        QTest::newRow("no zone") << "en_NL" << true << QByteArray("UTC") << "2026-03-14T07:00:00" << "" << "";
        QTest::newRow("a lone date") << "en_NL" << true << QByteArray("UTC") << "2026-03-14" << "" << "";
    }
    void when()
    {
        QFETCH(QString, locale);
        QFETCH(bool, clock24h);
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QString, local);
        QFETCH(QString, expected);
        const QDateTime now = QString::fromLatin1(QTest::currentDataTag()) == u"the calendar's day" ? utc("2026-03-14T23:30:00Z")
                                                                                                     : utc("2026-03-14T09:26:53Z");
        StravaActivity a = run(start);
        if (!local.isEmpty())
            a.start_date_local = local;
        QCOMPARE(StravaData::when(a, now, Units{true, clock24h}, Calendar{Qt::Monday, QTimeZone(zone), locale}), expected);
    }

    void polylines_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<int>("points");
        const QString google = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
        QTest::newRow("whole") << google << 3;
        QTest::newRow("latitude without longitude") << QStringLiteral("_p~iF~ps|U_ulL") << 1;
        QTest::newRow("ends inside a value") << QStringLiteral("_p~iF~ps|U_ul") << 1;
        QTest::newRow("a character below ?") << QStringLiteral("_p~iF~ps|U_ulL nqC") << 1;
        QTest::newRow("seven characters") << QStringLiteral("_p~iF~ps|U~~~~~~??") << 2;
        QTest::newRow("eight characters") << QStringLiteral("_p~iF~ps|U~~~~~~~??") << 1;
        QTest::newRow("empty") << QString() << 0;
    }
    void polylines()
    {
        QFETCH(QString, encoded);
        QFETCH(int, points);
        const QList<std::pair<double, double>> decoded = decodePolyline(encoded);
        QCOMPARE(decoded.size(), points);
        const QList<std::pair<double, double>> google{{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
        for (qsizetype i = 0; i < std::min<qsizetype>(decoded.size(), points == 3 ? 2 : 1); ++i) {
            QVERIFY(std::abs(decoded.at(i).first - google.at(i).first) < 1e-9);
            QVERIFY(std::abs(decoded.at(i).second - google.at(i).second) < 1e-9);
        }
        if (points == 3) {
            QVERIFY(std::abs(decoded.at(2).first - 43.252) < 1e-9);
            QVERIFY(std::abs(decoded.at(2).second + 126.453) < 1e-9);
        }
    }

    void routes()
    {
        QCOMPARE(routeShape(std::nullopt, 100), QJsonArray());
        QCOMPARE(routeShape(encode({{52.1, 5.1}}), 100), QJsonArray());
        QList<std::pair<double, double>> line;
        for (int i = 0; i < 150; ++i)
            line.append({52.0 + i * 0.001, 5.0});
        const QJsonArray kept = routeShape(encode(line), 100);
        QCOMPARE(kept.size(), 76);
        // A north-south line: x centred, y from 1 (south) to 0 (north).
        QCOMPARE(kept.first().toArray(), QJsonArray({0.5, 1.0}));
        QCOMPARE(kept.last().toArray(), QJsonArray({0.5, 0.0}));
        QCOMPARE(routeShape(encode(line.mid(0, 100)), 100).size(), 100);
        const QJsonArray same = routeShape(encode({{52.1, 5.1}, {52.1, 5.1}, {52.1, 5.1}}), 100);
        QCOMPARE(same, QJsonArray({QJsonArray{0.5, 0.5}, QJsonArray{0.5, 0.5}, QJsonArray{0.5, 0.5}}));
        // Google's example is a little taller than wide: y fills 0 to 1, south down.
        const QJsonArray google = routeShape(QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@"), 100);
        QCOMPARE(google.size(), 3);
        QCOMPARE(google.at(0)[1].toDouble(), 1.0);
        QCOMPARE(google.at(2)[1].toDouble(), 0.0);
    }

    void errorLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line"); // "-" for none
        QTest::newRow("message and error") << QByteArray(R"({"message":"Bad Request","errors":[{"resource":"Activity","field":"id","code":"invalid"}]})")
                                           << "Bad Request: Activity id invalid";
        QTest::newRow("empty pieces left out") << QByteArray(R"({"errors":[{"resource":"","field":5,"code":"invalid"},{},"x"]})") << "invalid";
        QTest::newRow("message only") << QByteArray(R"({"message":"Authorization Error","errors":"none"})") << "Authorization Error";
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << "-";
        QTest::newRow("an array") << QByteArray(R"([{"message":"x"}])") << "-";
        QTest::newRow("empty object") << QByteArray("{}") << "-";
    }
    void errorLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QCOMPARE(errorMessage(body).value_or(QStringLiteral("-")), line);
    }
};

QUILLMOR_TEST(StravaDataTest)
#include "StravaDataTest.moc"
