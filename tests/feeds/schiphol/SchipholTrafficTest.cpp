#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholHarness.h"
#include "feeds/schiphol/SchipholTestKit.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using SchipholTestKit::aircraftAt;
using SchipholTestKit::fromEnd;

namespace {
using TrafficPhase = SchipholFeed::Phase;

QJsonObject ground(double gs, double track)
{
    return {{"alt_baro", "ground"}, {"gs", gs}, {"track", track}, {"flight", "KLM1234 "}};
}

QJsonObject airborne(double height, double track, double rate, double gs = 140)
{
    return {{"alt_baro", height}, {"gs", gs}, {"track", track}, {"baro_rate", rate}, {"flight", "KLM1234"}};
}

QStringList movementTexts(const SchipholFeed &feed)
{
    QStringList texts;
    for (const SchipholFeed::Movement &movement : feed.movements())
        texts << (movement.phase == TrafficPhase::arriving ? "arr " : "dep ") + movement.end + QLatin1Char(' ') + movement.runway;
    return texts;
}

QByteArray answerOf(const QList<QJsonObject> &aircraft)
{
    QJsonArray list;
    for (const QJsonObject &one : aircraft)
        list.append(one);
    return QJsonDocument(QJsonObject{{"ac", list}}).toJson(QJsonDocument::Compact);
}
} // namespace

// The live aircraft: what one answer does to the tracked planes and the movements (on a
// clock the test moves), the route lookups and what the aircraft service's failures leave.
class SchipholTrafficTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A take-off roll on the Polderbaan, 100 m beside the centre line, first seen rolling.
    void takeOffRoll()
    {
        FakeClock clock;
        SchipholHarness h;
        h.feed->ingest({aircraftAt("484001", fromEnd("18R", 1.5, 0.1), ground(150, 184))});
        const SchipholFeed::Plane &plane = h.feed->planes().value("484001");
        QCOMPARE(plane.phase, std::optional<TrafficPhase>(TrafficPhase::departing));
        QCOMPARE(plane.end, std::optional<QString>("18R"));
        QCOMPARE(plane.callsign, QStringLiteral("KLM1234"));
        QCOMPARE(movementTexts(*h.feed), QStringList({"dep 18R Polderbaan"}));
        QCOMPARE(h.feed->routeQueue(), QStringList({"KLM1234"}));
        clock.advance(10);
        h.feed->ingest({aircraftAt("484001", fromEnd("18R", 2.0, 0.1), ground(165, 183))});
        QCOMPARE(movementTexts(*h.feed), QStringList({"dep 18R Polderbaan"}));
        QCOMPARE(h.feed->routeQueue(), QStringList({"KLM1234"}));
    }

    // The roll after a landing on the same end is the landing roll.
    void landingRoll()
    {
        FakeClock clock;
        SchipholHarness h;
        h.feed->ingest({aircraftAt("484002", fromEnd("18R", -2), airborne(600, 183, -700))});
        QCOMPARE(movementTexts(*h.feed), QStringList({"arr 18R Polderbaan"}));
        clock.advance(10);
        h.feed->ingest({aircraftAt("484002", fromEnd("18R", 0.8), ground(150, 183))});
        const SchipholFeed::Plane &plane = h.feed->planes().value("484002");
        QCOMPARE(plane.phase, std::optional<TrafficPhase>(TrafficPhase::arriving));
        QCOMPARE(plane.end, std::optional<QString>("18R"));
        QCOMPARE(movementTexts(*h.feed), QStringList({"arr 18R Polderbaan"}));
    }

    // Landed on 36R, accelerating on 36L: no take-off within 15 minutes of the landing.
    void noTakeOffSoonAfterLanding()
    {
        FakeClock clock;
        SchipholHarness h;
        h.feed->ingest({aircraftAt("484003", fromEnd("36R", -3), airborne(1000, 3, -700))});
        QCOMPARE(movementTexts(*h.feed), QStringList({"arr 36R Aalsmeerbaan"}));
        clock.advance(600);
        h.feed->ingest({aircraftAt("484003", fromEnd("36L", 1.0), ground(100, 3))});
        QCOMPARE(movementTexts(*h.feed), QStringList({"arr 36R Aalsmeerbaan"}));
        clock.advance(301);
        h.feed->ingest({aircraftAt("484003", fromEnd("36L", 1.5), ground(130, 3))});
        QCOMPARE(movementTexts(*h.feed), QStringList({"arr 36R Aalsmeerbaan", "dep 36L Polderbaan"}));
    }

    // The samples an answer gives, one aircraft each, and what they leave in the record.
    void samples_data()
    {
        QTest::addColumn<QJsonObject>("aircraft");
        QTest::addColumn<bool>("tracked");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("phase");
        const auto final27 = fromEnd("27", -10);
        QTest::newRow("10 km before 27 at 2500 ft") << aircraftAt("a", final27, airborne(2500, 265, -600)) << true << 2500.0 << "arr 27";
        QTest::newRow("the same at 3000 ft") << aircraftAt("a", final27, airborne(3000, 265, -600)) << true << 3000.0 << "";
        QJsonObject noTrack = aircraftAt("a", final27, airborne(2500, 0, -600));
        noTrack.remove("track");
        QTest::newRow("no track") << noTrack << true << 2500.0 << "";
        QTest::newRow("heading for a missing track")
            << aircraftAt("a", final27, QJsonObject{{"alt_baro", 2500}, {"true_heading", 266}, {"baro_rate", -600}}) << true << 2500.0 << "arr 27";
        QTest::newRow("geometric height less 140") << aircraftAt("a", final27, QJsonObject{{"alt_geom", 2640}, {"alt_baro", 9000}, {"track", 267}})
                                                   << true << 2500.0 << "arr 27";
        QTest::newRow("stale position") << aircraftAt("a", final27, QJsonObject{{"seen_pos", 30.5}}) << false << 0.0 << "";
        QTest::newRow("position 30 s old") << aircraftAt("a", final27, QJsonObject{{"seen_pos", 30}}) << true << 0.0 << "";
        QTest::newRow("latitude 91") << QJsonObject{{"hex", "a"}, {"lat", 91.0}, {"lon", 4.7}} << false << 0.0 << "";
        QTest::newRow("longitude -180.5") << QJsonObject{{"hex", "a"}, {"lat", 52.3}, {"lon", -180.5}} << false << 0.0 << "";
        QTest::newRow("latitude a text") << QJsonObject{{"hex", "a"}, {"lat", "52.3"}, {"lon", 4.7}} << false << 0.0 << "";
        QTest::newRow("address a number") << QJsonObject{{"hex", 7}, {"lat", 52.3}, {"lon", 4.7}} << false << 0.0 << "";
        QTest::newRow("1e308 feet counts as none") << aircraftAt("a", final27, QJsonObject{{"alt_geom", 1e308}, {"alt_baro", 1e308}})
                                                   << true << 0.0 << "";
    }
    void samples()
    {
        QFETCH(QJsonObject, aircraft);
        QFETCH(bool, tracked);
        QFETCH(double, height);
        QFETCH(QString, phase);
        FakeClock clock;
        SchipholHarness h;
        h.feed->ingest({aircraft});
        QCOMPARE(h.feed->planes().contains("a"), tracked);
        QCOMPARE(h.feed->aircraftCount(), qint64(tracked ? 1 : 0));
        if (!tracked)
            return;
        const SchipholFeed::Plane &plane = h.feed->planes().value("a");
        QCOMPARE(plane.height, height);
        const QString got = plane.phase ? (*plane.phase == TrafficPhase::arriving ? "arr " : "dep ") + plane.end.value_or(QString()) : QString();
        QCOMPARE(got, phase);
        QCOMPARE(h.feed->movements().size(), phase.isEmpty() ? 0 : 1);
    }

    // An aircraft the answer leaves out keeps its last sample for up to 60 s; movements
    // keep for an hour.
    void agingOut()
    {
        FakeClock clock;
        SchipholHarness h;
        h.feed->ingest({aircraftAt("a", fromEnd("27", -5), airborne(1500, 267, -700)), aircraftAt("b", fromEnd("09", -40))});
        clock.advance(59);
        h.feed->ingest({aircraftAt("b", fromEnd("09", -40))});
        QVERIFY(h.feed->planes().contains("a"));
        QCOMPARE(h.feed->planes().value("a").end, std::optional<QString>("27"));
        clock.advance(1);
        h.feed->ingest({aircraftAt("b", fromEnd("09", -40))});
        QVERIFY(!h.feed->planes().contains("a"));
        QCOMPARE(h.feed->aircraftCount(), qint64(1));
        clock.advance(3600 - 60);
        h.feed->ingest({});
        QCOMPARE(h.feed->movements().size(), 1); // 3600 s old: kept
        clock.advance(1);
        h.feed->ingest({});
        QCOMPARE(h.feed->movements().size(), 0);
    }

    // Two samples 10 s apart, 60 ft higher: climbing, so not an arrival in the window.
    void climbingBetweenSamples()
    {
        FakeClock clock;
        SchipholHarness h;
        QJsonObject first = airborne(1500, 267, 0);
        first.remove("baro_rate");
        h.feed->ingest({aircraftAt("a", fromEnd("27", -6), first)});
        QCOMPARE(h.feed->planes().value("a").end, std::optional<QString>("27"));
        clock.advance(10);
        first["alt_baro"] = 1560;
        h.feed->ingest({aircraftAt("a", fromEnd("27", -5.5), first)});
        QCOMPARE(h.feed->planes().value("a").phase, std::nullopt);
    }

    void aircraftCap()
    {
        SchipholHarness h;
        QList<QJsonObject> many;
        for (int i = 0; i < SchipholFeed::maxPlanes + 1; ++i)
            many.append(QJsonObject{{"hex", QString::number(i)}, {"lat", 52.3}, {"lon", 4.7}});
        h.feed->ingest(many);
        QCOMPARE(h.feed->planes().size(), SchipholFeed::maxPlanes);
        QCOMPARE(h.feed->aircraftCount(), qint64(SchipholFeed::maxPlanes));
    }

    // Three callsigns a pass; 404 stored as nothing, 429 back to the end of the queue,
    // callsigns that cannot be one dropped without a request.
    void routeQueue()
    {
        SchipholHarness h;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        const QStringList callsigns{"KLM1", "KL M1", "ABCDEFGHI", "DLH4", "EZY12", QStringLiteral("\u00C5B12")};
        QList<QJsonObject> finals;
        for (int i = 0; i < callsigns.size(); ++i) {
            QJsonObject more = airborne(2000, 267, -700);
            more["flight"] = callsigns[i];
            finals.append(aircraftAt(QString::number(i), fromEnd("27", -8 + i * 0.2), more));
        }
        h.feed->ingest(finals);
        QCOMPARE(h.feed->routeQueue(), callsigns);
        h.stub.route("/v0/callsign/KLM1",
                     LoopbackHttpStub::json(R"({"response":{"flightroute":{"callsign_iata":"KL1","origin":{"municipality":"","name":"Heathrow"},"destination":{"municipality":"Amsterdam","name":"Schiphol"}}}})"));
        h.stub.route("/v0/callsign/DLH4", LoopbackHttpStub::json(R"({"response":"unknown callsign"})", 404));
        h.stub.queue("/v0/callsign/EZY12", LoopbackHttpStub::json("{}", 429));
        h.stub.route("/v0/callsign/EZY12", LoopbackHttpStub::json(R"({"response":{"flightroute":{"callsign_iata":"U212"}}})"));
        h.stub.route("/v0/callsign/%C3%85B12", LoopbackHttpStub::json("{}"));

        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        QCOMPARE(h.stub.totalRequests(), 2); // the aircraft and KLM1
        QCOMPARE(h.feed->routes().value("KLM1").flight, std::optional<QString>("KL1"));
        QCOMPARE(h.feed->routes().value("KLM1").from, std::optional<QString>("Heathrow"));
        QCOMPARE(h.feed->routes().value("KLM1").to, std::optional<QString>("Amsterdam"));
        QCOMPARE(h.feed->routeQueue(), QStringList({"DLH4", "EZY12", QStringLiteral("\u00C5B12")}));

        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        QVERIFY(h.feed->routes().contains("DLH4"));
        QCOMPARE(h.feed->routes().value("DLH4").flight, std::nullopt);
        QVERIFY(!h.feed->routes().contains("EZY12"));
        QCOMPARE(h.feed->routeQueue(), QStringList({QStringLiteral("\u00C5B12"), "EZY12"}));

        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        QCOMPARE(h.feed->routes().value("EZY12").flight, std::optional<QString>("U212"));
        QVERIFY(h.feed->routes().contains(QStringLiteral("\u00C5B12")));
        QVERIFY(h.feed->routeQueue().isEmpty());
        const LoopbackHttpStub::Request &asked = h.stub.received().last();
        QCOMPARE(asked.header("User-Agent"), QByteArray("Quillmor (+https://github.com/tavelmoor/quillmor/)"));
        bool encoded = false;
        for (const LoopbackHttpStub::Request &request : h.stub.received())
            encoded = encoded || request.target == "/v0/callsign/%C3%85B12";
        QVERIFY(encoded);
    }

    // The watched stretch starts again when two fetches lie more than 120 s apart.
    void movementsSince()
    {
        FakeClock clock;
        SchipholHarness h;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        const QDateTime first = h.feed->movementsSince();
        QCOMPARE(first, clock.now());
        QCOMPARE(h.feed->lastFetch(), clock.now());
        clock.advance(100);
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        QCOMPARE(h.feed->movementsSince(), first);
        clock.advance(130);
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        QCOMPARE(h.feed->movementsSince(), clock.now());
        QCOMPARE(h.stub.received().first().path(), SchipholHarness::aircraftPath());
    }

    // Hostile answers keep what was held and say what went wrong.
    void hostileAnswers_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<QString>("error"); // a trailing "…" compares the start only
        QTest::addColumn<double>("scale"); // of the time-outs, where they are what the row is about
        const auto final27 = fromEnd("27", -5);
        LoopbackHttpStub::Answer html{200, "text/html", "<html>down</html>", false, {}};
        LoopbackHttpStub::Answer huge = LoopbackHttpStub::json(QByteArray(17 * 1024 * 1024, ' '));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        LoopbackHttpStub::Answer slow = LoopbackHttpStub::json(QByteArray(200, ' '));
        slow.trickle = 1;
        slow.trickleMs = 40;
        // Steady enough for the time-out's pace (a stretch of 0.3 s at this scale wants 15 KiB),
        // and still arriving after 25 s (0.5 s here): 1 MiB, 16 KiB every 20 ms.
        LoopbackHttpStub::Answer steady = LoopbackHttpStub::json(QByteArray(1024 * 1024, ' '));
        steady.trickle = 16 * 1024;
        steady.trickleMs = 20;
        LoopbackHttpStub::Answer cut = LoopbackHttpStub::json(QByteArray(100000, ' '));
        cut.cutAt = 500;
        QTest::newRow("HTML under 200") << html << "adsb.lol sent something unexpected" << 1.0;
        QTest::newRow("ac a text") << LoopbackHttpStub::json(R"({"ac":"x"})") << "adsb.lol sent something unexpected" << 1.0;
        QTest::newRow("mixed list") << LoopbackHttpStub::json(R"({"ac":[{"hex":"z","lat":52.3,"lon":4.7},1]})")
                                    << "adsb.lol sent something unexpected" << 1.0;
        QTest::newRow("a bare list") << LoopbackHttpStub::json(R"([{"hex":"z"}])") << "adsb.lol sent something unexpected" << 1.0;
        QTest::newRow("500") << LoopbackHttpStub::json("{}", 500) << "adsb.lol answered 500" << 1.0;
        QTest::newRow("17 MiB") << huge << "adsb.lol sent something unexpected" << 1.0;
        QTest::newRow("held past 15 s without a byte") << held << "adsb.lol: The request timed out after 15 seconds." << 0.02;
        QTest::newRow("trickling past 15 s") << slow << "adsb.lol: The request timed out after 15 seconds." << 0.02;
        QTest::newRow("steady past 25 s") << steady << "adsb.lol: The request took longer than 25 seconds." << 0.02;
        QTest::newRow("reset mid-body") << cut << "adsb.lol: …" << 1.0;
        const QByteArray heights = answerOf({aircraftAt("a", final27, {{"alt_geom", 1e308}, {"alt_baro", 1e308}, {"gs", 1e308}})});
        QTest::newRow("1e308 heights") << LoopbackHttpStub::json(heights) << "" << 1.0;
        QTest::newRow("latitude 91") << LoopbackHttpStub::json(R"({"ac":[{"hex":"a","lat":91,"lon":4.7,"alt_baro":100}]})") << "" << 1.0;
    }
    void hostileAnswers()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(QString, error);
        QFETCH(double, scale);
        ScopedTimeScale scaled(scale);
        SchipholHarness h;
        const QByteArray good = answerOf({aircraftAt("a", fromEnd("27", -5), airborne(1500, 267, -700))});
        h.stub.queue(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(good));
        h.stub.route(SchipholHarness::aircraftPath(), answer);
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        const QDateTime fetched = h.feed->lastFetch();
        QVERIFY(fetched.isValid());
        QVERIFY(TestTask::finish(h.feed->trafficPass(), 20000).done);
        if (error.isEmpty()) {
            QCOMPARE(h.feed->trafficError(), std::nullopt);
        } else if (error.endsWith(QStringLiteral("…"))) {
            QVERIFY(h.feed->trafficError());
            QVERIFY2(h.feed->trafficError()->startsWith(error.chopped(1)), qPrintable(*h.feed->trafficError()));
            QVERIFY(h.feed->trafficError()->size() > error.size());
        } else {
            QCOMPARE(h.feed->trafficError(), std::optional<QString>(error));
            QCOMPARE(h.feed->lastFetch(), fetched);
        }
        QCOMPARE(h.feed->aircraftCount(), qint64(1));
        QCOMPARE(h.feed->planes().value("a").height, 1500.0); // the good answer's
        QCOMPARE(h.feed->movements().size(), 1);
        // Whatever came, the card holds no null and no number that is not finite.
        const QByteArray card = QJsonDocument(h.feed->snapshot(true)).toJson(QJsonDocument::Compact);
        QVERIFY2(!card.contains("null") && !card.contains("inf") && !card.contains("nan"), card.constData());
    }
};

QUILLMOR_TEST(SchipholTrafficTest)
#include "SchipholTrafficTest.moc"
