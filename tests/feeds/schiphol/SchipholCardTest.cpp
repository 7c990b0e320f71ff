/*
 * Tests the card that SchipholFeed::snapshot builds for the bar: its keys, their kinds, the order
 * of its lists and the text of its rows, always read after a round trip through compact JSON. The
 * free helpers build aircraft objects in the shape the feed ingests, either sane ones on final or
 * random ones around the runways that sometimes carry hostile values. Each test gets a fresh
 * FakeClock from init, feeds a SchipholHarness answers or planes, and advances that clock to move
 * the feed's times. The last two tests run seeded random traffic and, after every answer, check
 * invariants on the planes, the movements, the route queue and the card.
 */
#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholHarness.h"
#include "feeds/schiphol/SchipholPage.h"
#include "feeds/schiphol/SchipholTestKit.h"
#include "foundation/Timing.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using SchipholTestKit::aircraftAt;
using SchipholTestKit::fromEnd;

namespace {
// The card as the bar reads it: written and read back.
QJsonObject wire(const SchipholFeed &feed, bool clock24h = true)
{
    // Serialises and parses the snapshot again, so each test sees only what survives the wire;
    // clock24h is passed straight to snapshot and defaults to the 24-hour form.
    return QJsonDocument::fromJson(QJsonDocument(feed.snapshot(clock24h)).toJson(QJsonDocument::Compact)).object();
}

// Members of an aircraft descending at 700 with ground speed 140, for use with aircraftAt; height
// and track vary per test, and the callsign defaults to KLM1.
QJsonObject onFinal(double height, double track, const QString &callsign = QStringLiteral("KLM1"))
{
    return {{"alt_baro", height}, {"track", track}, {"baro_rate", -700}, {"gs", 140}, {"flight", callsign}};
}

// Compact text of any single JSON value, used to compare whole entries byte for byte; because
// QJsonObject keeps its keys sorted, the expected strings list keys alphabetically.
QByteArray compact(const QJsonValue &value)
{
    // A QJsonDocument holds only an array or an object, so the value is wrapped in a one-element
    // array and the brackets are cut off: the number 5 becomes "[5]" and then "5".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// True when no null, undefined or non-finite number appears anywhere in the value, searched
// through arrays and objects at any depth; strings, booleans and empty containers pass.
bool cleanNumbers(const QJsonValue &value)
{
    // Null fails here, so a card key left without a value is caught, not only a bad number.
    if (value.isNull() || value.isUndefined())
        return false;
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return cleanNumbers(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue &v) { return cleanNumbers(v); });
    }
    return true;
}
// A value where the answer should hold a number or text: most sane, some hostile (values
// the wire cannot carry, like NaN, reach ingest only from a broken reader, but must not
// reach the card either).
QJsonValue fuzzValue(QRandomGenerator &random, double sane)
{
    // Sixteen odd values: missing, non-finite, huge, signed zeros, text where a number is
    // expected, and containers where a scalar is expected.
    static const QList<QJsonValue> odd{QJsonValue(QJsonValue::Null), std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                       1e308, -1e308, 9.3e18, -9.3e18, 0.0, -0.0, "ground", "", "x", true, QJsonArray{1}, QJsonObject{}};
    // bounded(5) is non-zero four times in five, so the sane value is returned 80% of the time and
    // one odd value, picked evenly, the other 20%.
    return random.bounded(5) ? QJsonValue(sane) : odd.at(random.bounded(int(odd.size())));
}

// One aircraft somewhere around the field: on final, rolling or passing, with each member
// sometimes missing or odd.
QJsonObject fuzzAircraft(QRandomGenerator &random, const QString &hex)
{
    // Any runway in the feed's own table, and either of its two ends, so every end gets traffic
    // over a long run.
    const QList<SchipholFeed::Runway> &runways = SchipholFeed::runways();
    const SchipholFeed::Runway &runway = runways.at(random.bounded(int(runways.size())));
    const SchipholFeed::End &end = random.bounded(2) ? runway.a : runway.b;
    // along falls in [-30, 10); the negative side is paired below with a descending baro_rate and
    // the positive side with a climbing one.
    const double along = -30 + random.generateDouble() * 40;
    // beside falls in [-1, 1), keeping most aircraft near the centre line.
    const double beside = (random.generateDouble() - 0.5) * 2;
    QJsonObject object = aircraftAt(hex, fromEnd(end.id, along, beside));
    // One aircraft in four reports "ground" as its height, and its speed then ranges over 0 to 179
    // to cover both taxiing and rolling.
    const bool onGround = random.bounded(4) == 0;
    // The track stays within 20 degrees either side of the chosen end's heading, close enough to
    // count as aligned in some cases and not in others.
    const double track = end.heading + (random.generateDouble() - 0.5) * 40;
    // Two callsigns in three are "KLM0 " to "KLM29 " with a trailing space; the small range makes
    // several aircraft share a callsign in one answer.
    const QList<std::pair<const char *, QJsonValue>> members{
        {"flight", random.bounded(3) ? QJsonValue(QStringLiteral("KLM%1 ").arg(random.bounded(30))) : fuzzValue(random, 1)},
        {"t", random.bounded(4) ? QJsonValue("B738") : fuzzValue(random, 3)},
        {"alt_baro", onGround ? QJsonValue("ground") : fuzzValue(random, std::fabs(along) * 300)},
        {"alt_geom", fuzzValue(random, std::fabs(along) * 300 + 140)},
        {"gs", fuzzValue(random, onGround ? random.bounded(180) : 140)},
        {"track", fuzzValue(random, track)},
        {"true_heading", fuzzValue(random, track)},
        {"baro_rate", fuzzValue(random, along < 0 ? -700 : 1500)},
        {"geom_rate", fuzzValue(random, -600)},
        {"seen_pos", fuzzValue(random, random.generateDouble() * 40)}};
    // Each member is kept five times in six, so any one of them can be missing from an aircraft.
    for (const auto &[key, value] : members) {
        if (random.bounded(6))
            object.insert(QLatin1String(key), value);
    }
    // One case in twelve for each branch: latitude or longitude near or outside the globe's range,
    // a hex that may not be text, or no latitude at all; eight cases in twelve leave the position
    // untouched.
    switch (random.bounded(12)) {
    case 0: object.insert("lat", fuzzValue(random, 91)); break;
    case 1: object.insert("lon", fuzzValue(random, -180.5)); break;
    case 2: object.insert("hex", fuzzValue(random, 5)); break;
    case 3: object.remove("lat"); break;
    default: break;
    }
    return object;
}


} // namespace

// The Schiphol card: its keys, their kinds and the orders the companion app relies on.
class SchipholCardTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeClock> m_clock;

private Q_SLOTS:
    // QtTest calls init before each test function, so every test starts from its own fresh clock.
    void init() { m_clock = std::make_unique<FakeClock>(); }
    void cleanup() { m_clock.reset(); }

    void freshFeed_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::newRow("without credentials") << false;
        QTest::newRow("with credentials") << true;
    }
    void freshFeed()
    {
        QFETCH(bool, keys);
        SchipholHarness h(keys);
        const QJsonObject card = wire(*h.feed);
        // The card's time is the fake clock's, in whole seconds, which shows the feed reads that
        // clock.
        QCOMPARE(card.value("at").toInteger(), m_clock->now().toSecsSinceEpoch());
        // Before any traffic pass the age is -1, not 0.
        QCOMPARE(card.value("age").toInteger(), -1);
        QCOMPARE(card.value("watching").toInteger(), 0);
        QCOMPARE(card.value("arr15").toInteger(), 0);
        QCOMPARE(card.value("dep15").toInteger(), 0);
        QCOMPARE(card.value("hasKey").toBool(), keys);
        for (const char *list : {"landing", "takeoff", "aircraft", "recentArr", "recentDep"})
            QVERIFY2(card.value(QLatin1String(list)).toArray().isEmpty(), list);
        const QJsonArray runways = card.value("runways").toArray();
        QCOMPARE(runways.size(), 6);
        QCOMPARE(runways.first()["name"].toString(), QStringLiteral("Polderbaan"));
        QCOMPARE(runways.first()["a"]["id"].toString(), QStringLiteral("18R"));
        QCOMPARE(runways.first()["b"]["id"].toString(), QStringLiteral("36L"));
        // The key lists come back sorted, so this pins the exact set of keys in a runway entry and
        // in an end.
        QCOMPARE(runways.first().toObject().keys(), QStringList({"a", "b", "name"}));
        QCOMPARE(runways.first()["a"].toObject().keys(), QStringList({"id", "x", "y"}));
        // Compared within 0.0001 because the coordinate is a double that comes from the feed's
        // runway table.
        QVERIFY(std::fabs(runways.at(2)["b"]["x"].toDouble() - 2.2454) < 0.0001);
        // The board lists appear only with credentials, and then as arrays even when empty.
        QCOMPARE(card.contains("arrivals"), keys);
        QCOMPARE(card.contains("departures"), keys);
        QVERIFY(!card.contains("boardAge"));
        QVERIFY(!card.contains("boardError"));
        QVERIFY(!card.contains("error"));
        if (keys)
            QVERIFY(card.value("arrivals").isArray() && card.value("arrivals").toArray().isEmpty());
    }

    // Two landings on 18R in the last 20 minutes, one on 36R and an aircraft on final to 36R now.
    void landingOrder()
    {
        SchipholHarness h;
        // Each aircraft is seen in a separate answer a minute apart, so the two 18R landings have
        // different times.
        h.feed->ingest({aircraftAt("a", fromEnd("18R", -3), onFinal(1000, 183))});
        m_clock->advance(60);
        h.feed->ingest({aircraftAt("b", fromEnd("18R", -3), onFinal(1000, 183, "KLM2"))});
        m_clock->advance(60);
        h.feed->ingest({aircraftAt("c", fromEnd("36R", -4), onFinal(1200, 3, "KLM3"))});
        const QJsonObject card = wire(*h.feed);
        // 18R comes first with n 2 against 36R's n 1; now counts the aircraft still on final,
        // which is 1 only for 36R, where the third aircraft is.
        QCOMPARE(compact(card.value("landing")),
                 QByteArray(R"([{"n":2,"name":"Polderbaan","now":0,"rwy":"18R"},{"n":1,"name":"Aalsmeerbaan","now":1,"rwy":"36R"}])"));
        // All three landings fall inside the window that arr15 counts.
        QCOMPARE(card.value("arr15").toInteger(), 3);
        // The home line takes the first landing end, 18R, after a down arrow.
        QCOMPARE(SchipholPage::homeLine(card)->line, QStringLiteral("\u2193 18R"));
    }

    // Still on final to 27, its landing recorded 25 minutes ago: listed with n 0 and now 1.
    void liveEndWithoutRecentMovement()
    {
        SchipholHarness h;
        h.feed->ingest({aircraftAt("a", fromEnd("27", -12), onFinal(2500, 267))});
        // 1500 seconds is 25 minutes: outside the window that n counts, yet still in the movement
        // list.
        m_clock->advance(1500);
        h.feed->ingest({aircraftAt("a", fromEnd("27", -11), onFinal(2400, 267))});
        // The second sighting, 25 minutes after the first, adds no landing, which fits at most one
        // landing per aircraft in 30 minutes.
        QCOMPARE(h.feed->movements().size(), 1);
        QCOMPARE(compact(wire(*h.feed).value("landing")), QByteArray(R"([{"n":0,"name":"Buitenveldertbaan","now":1,"rwy":"27"}])"));
    }

    // Equal counts and equal last times keep table order, whatever order the planes are held in.
    void equalEndsInTableOrder_data()
    {
        QTest::addColumn<QStringList>("ends");
        QTest::newRow("27 first") << QStringList{"27", "18R", "22"};
        QTest::newRow("22 first") << QStringList{"22", "27", "18R"};
    }
    void equalEndsInTableOrder()
    {
        QFETCH(QStringList, ends);
        SchipholHarness h;
        for (const QString &end : ends) {
            SchipholFeed::Plane plane;
            plane.lat = 52.3;
            plane.lon = 4.76;
            plane.seen = m_clock->now();
            plane.phase = SchipholFeed::Phase::departing;
            plane.end = end;
            // Planes are placed directly with setPlane, so each departing end has one plane with
            // the same seen time and nothing else can break the tie.
            h.feed->setPlane(QStringLiteral("p") + end, plane);
        }
        QStringList order;
        for (const QJsonValue &entry : wire(*h.feed).value("takeoff").toArray())
            order << entry["rwy"].toString();
        // Both insertion orders give 18R, 27, 22, so ties are settled by table order rather than
        // by how the planes are held.
        QCOMPARE(order, QStringList({"18R", "27", "22"}));
    }

    void aircraftObjects()
    {
        SchipholHarness h;
        h.feed->ingest({aircraftAt("east", {31, 0}, {{"alt_baro", 9000}}),
                        aircraftAt("near", {1.234567, -2.3456}, {{"alt_baro", 1234.9}, {"track", 89.99}, {"flight", "TRA5 "}}),
                        aircraftAt("gnd", {0.5, 0.5}, {{"alt_baro", "ground"}, {"gs", 5}}),
                        aircraftAt("arr", fromEnd("27", -5), onFinal(1500, 267))});
        // All four aircraft are counted, but only three appear in the list below; "east", the one
        // far out at {31, 0}, is counted without being listed.
        QCOMPARE(h.feed->aircraftCount(), qint64(4));
        QHash<QString, QByteArray> byCallsign;
        for (const QJsonValue &object : wire(*h.feed).value("aircraft").toArray())
            byCallsign.insert(object["st"].toString() + QLatin1Char('/') + object["cs"].toString(), compact(object));
        QCOMPARE(byCallsign.size(), 3);
        // The numbers show the card's rounding: height 1234.9 becomes 1234 and track 89.99 becomes
        // 89, both truncated, while x 1.234567 becomes 1.23 and y -2.3456 becomes -2.35, rounded
        // to two places; the callsign loses its trailing space.
        QCOMPARE(byCallsign.value("air/TRA5"), QByteArray(R"({"cs":"TRA5","h":1234,"st":"air","trk":89,"x":1.23,"y":-2.35})"));
        // A ground aircraft with no callsign gets cs "" and h 0; startsWith leaves room for any
        // keys that sort after y.
        QVERIFY(byCallsign.value("gnd/").startsWith(R"({"cs":"","h":0,"st":"gnd","x":0.5,"y":0.5})"));
        QVERIFY(byCallsign.value("arr/KLM1").contains(R"("rwy":"27")"));
    }

    void movementObjects()
    {
        SchipholHarness h;
        // Two routes: KLM1's gives flight KL1 and destination Amsterdam, while KLM9's has only an
        // origin, Oslo.
        h.feed->setRoute("KLM1", {QStringLiteral("KL1"), QStringLiteral("London"), QStringLiteral("Amsterdam"), m_clock->now()});
        h.feed->setRoute("KLM9", {std::nullopt, QStringLiteral("Oslo"), std::nullopt, m_clock->now()});
        // Three ground rolls at 150 on three ends; 61 seconds later only "a" is seen again,
        // climbing past 18R.
        h.feed->ingest({aircraftAt("a", fromEnd("18R", 1.5), {{"alt_baro", "ground"}, {"gs", 150}, {"track", 183}, {"flight", "KLM1"}}),
                        aircraftAt("b", fromEnd("24", 1.0), {{"alt_baro", "ground"}, {"gs", 150}, {"track", 238}, {"flight", "EZY7"}}),
                        aircraftAt("c", fromEnd("09", 1.0), {{"alt_baro", "ground"}, {"gs", 150}, {"track", 87}, {"flight", "KLM9"}})});
        m_clock->advance(61);
        h.feed->ingest({aircraftAt("a", fromEnd("18R", 9), {{"alt_baro", 2000}, {"track", 183}, {"baro_rate", 2000}, {"flight", "KLM1"}})});
        const QJsonArray departures = wire(*h.feed).value("recentDep").toArray();
        QCOMPARE(departures.size(), 3);
        // The three take-offs share one time and come out in the reverse of the order they were
        // ingested; KLM9 has no place because its route has no destination, and f falls back to
        // the callsign.
        QCOMPARE(compact(departures.at(0)), QByteArray(R"({"ago":61,"cs":"KLM9","f":"KLM9","rwy":"09","type":""})"));
        QCOMPARE(compact(departures.at(1)), QByteArray(R"({"ago":61,"cs":"EZY7","f":"EZY7","rwy":"24","type":""})"));
        // Only KLM1 was seen in the last answer, so only it is live; its f and place come from its
        // route.
        QCOMPARE(compact(departures.at(2)), QByteArray(R"({"ago":61,"cs":"KLM1","f":"KL1","live":true,"place":"Amsterdam","rwy":"18R","type":""})"));
        QCOMPARE(wire(*h.feed).value("dep15").toInteger(), 3);
    }

    void recentKeepsSix()
    {
        SchipholHarness h;
        QList<QJsonObject> finals;
        // Eight aircraft on final to 27, C0 to C7, all in one answer.
        for (int i = 0; i < 8; ++i)
            finals.append(aircraftAt(QString::number(i), fromEnd("27", -6 - i * 0.1), onFinal(1500, 267, QStringLiteral("C%1").arg(i))));
        h.feed->ingest(finals);
        const QJsonArray recent = wire(*h.feed).value("recentArr").toArray();
        QCOMPARE(recent.size(), 6);
        // Newest first with the oldest two, C0 and C1, dropped: C7 leads and C2 ends the list.
        QCOMPARE(recent.first()["cs"].toString(), QStringLiteral("C7"));
        QCOMPARE(recent.last()["cs"].toString(), QStringLiteral("C2"));
    }

    // Board rows: estimates shown from 5 minutes off, late from 15; the live runway text.
    void boardRows()
    {
        SchipholHarness h(true);
        h.stub.route("/oauth/token", LoopbackHttpStub::json(R"({"access_token":"t"})"));
        const QString flights = QStringLiteral("/public/public-flights/v4/flights");
        // The first queued answer is read as arrivals and the second as departures, as the checks
        // below show.
        h.stub.queue(flights, LoopbackHttpStub::json(R"({"flights":[
            {"flightName":"A4","scheduleDateTime":"2026-03-14T11:00:00+01:00","estimatedLandingTime":"2026-03-14T11:04:00+01:00","publicFlightState":{"flightStates":["SCH","AIR"]}},
            {"flightName":"A10","scheduleDateTime":"2026-03-14T11:05:00+01:00","estimatedLandingTime":"2026-03-14T11:15:00+01:00"},
            {"flightName":"A20","scheduleDateTime":"2026-03-14T11:10:00+01:00","estimatedLandingTime":"2026-03-14T11:30:00+01:00","gate":"B2"},
            {"flightName":"A-6","scheduleDateTime":"2026-03-14T11:20:00+01:00","estimatedLandingTime":"2026-03-14T11:14:00+01:00","route":{"destinations":["LHR"]}}]})"));
        h.stub.queue(flights, LoopbackHttpStub::json(R"({"flights":[
            {"flightName":"KL1234","scheduleDateTime":"2026-03-14T10:40:00+01:00","gate":"D7","route":{"destinations":["AMS","BCN"]},"publicFlightState":{"flightStates":["SCH","BRD","CNX"]}}]})"));
        h.stub.route("/public/public-flights/v4/destinations/LHR", LoopbackHttpStub::json(R"({"city":"London"})"));
        h.stub.route("/public/public-flights/v4/destinations/BCN", LoopbackHttpStub::json(R"({"city":"Barcelona"})"));
        // One board pass fetches the token, both flight lists and the two destination cities.
        QVERIFY(TestTask::finish(h.feed->boardPass()).done);
        h.feed->setRoute("KLM1234", {QStringLiteral("KL1234"), std::nullopt, QStringLiteral("Barcelona"), m_clock->now()});
        h.feed->ingest({aircraftAt("k", fromEnd("24", 1.0), {{"alt_baro", "ground"}, {"gs", 120}, {"track", 238}, {"flight", "KLM1234"}})});
        m_clock->advance(42);

        const QJsonObject card = wire(*h.feed, false);
        QCOMPARE(card.value("boardAge").toInteger(), 42);
        const QJsonArray arrivals = card.value("arrivals").toArray();
        // A4's estimate is 4 minutes off its schedule, under the 5-minute threshold, so it shows
        // no est and its status comes from the AIR state.
        QCOMPARE(compact(arrivals.at(0)), QByteArray(R"({"f":"A4","iata":"","place":"","st":"Airborne","t":"11:00","x":false})"));
        // A-6 lands 6 minutes early, so its estimate shows but it is not late; its city comes from
        // the LHR lookup.
        QCOMPARE(compact(arrivals.at(1)), QByteArray(R"({"est":"11:14","f":"A-6","iata":"LHR","late":false,"place":"London","st":"","t":"11:20","x":false})"));
        QCOMPARE(compact(arrivals.at(2)), QByteArray(R"({"est":"11:15","f":"A10","iata":"","late":false,"place":"","st":"","t":"11:05","x":false})"));
        // A10 is 10 minutes behind and not late; A20 is 20 minutes behind and late, which puts the
        // threshold between 10 and 20 minutes.
        QCOMPARE(compact(arrivals.at(3)), QByteArray(R"({"est":"11:30","f":"A20","iata":"","late":true,"place":"","st":"","t":"11:10","x":false})"));
        // The departure's place and iata follow the last of its destinations, BCN; x is set by the
        // CNX state, and its status names runway 24 because the rolling KLM1234 maps to KL1234
        // through the route.
        QCOMPARE(compact(card.value("departures").toArray().first()),
                 QByteArray(R"({"f":"KL1234","gate":"D7","iata":"BCN","live":true,"place":"Barcelona","st":"Taking off 24","t":"10:40","x":true})"));
        // With no landing end, the home line shows only the take-off end after an up arrow.
        QCOMPARE(SchipholPage::homeLine(card)->line, QStringLiteral("\u2191 24"));

        // The same rows on a 12-hour clock in the afternoon keep no marker.
        QCOMPARE(SchipholFeed::clock(QDateTime(QDate(2026, 3, 14), QTime(13, 5), Qt::UTC), false), QStringLiteral("2:05"));

        // Without credentials the board keys go, though the rows are still held.
        h.secrets.clear();
        // Credentials decide only whether the board keys reach the card; arrivals() still holds
        // the four rows fetched earlier.
        const QJsonObject bare = wire(*h.feed);
        for (const char *key : {"arrivals", "departures", "boardAge", "boardError"})
            QVERIFY2(!bare.contains(QLatin1String(key)), key);
        QCOMPARE(h.feed->arrivals().size(), 4);
    }

    // The glance's line from the feed itself: the busiest landing and take-off ends.
    void glanceLine()
    {
        SchipholHarness h;
        h.feed->ingest({aircraftAt("a", fromEnd("18R", -3), onFinal(1000, 183)),
                        aircraftAt("b", fromEnd("24", 1.0), {{"alt_baro", "ground"}, {"gs", 150}, {"track", 238}})});
        // Both ends are joined by two spaces, landing first.
        QCOMPARE(h.feed->homeLine()->line, QStringLiteral("\u2193 18R  \u2191 24"));
        SchipholHarness empty;
        // With nothing tracked and no movements there is no line at all, not an empty one.
        QCOMPARE(empty.feed->homeLine(), std::nullopt);
    }

    void ageAndWatching()
    {
        SchipholHarness h;
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json(R"({"ac":[]})"));
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        // 12.7 seconds after a pass reads as 12: the seconds are truncated.
        m_clock->advanceMs(12700);
        QCOMPARE(wire(*h.feed).value("age").toInteger(), 12);
        QCOMPARE(wire(*h.feed).value("watching").toInteger(), 12);
        m_clock->advance(1000);
        // After 1012.7 seconds watching reads 900, so it stops growing at that value.
        QCOMPARE(wire(*h.feed).value("watching").toInteger(), 900);
        h.stub.route(SchipholHarness::aircraftPath(), LoopbackHttpStub::json("{}", 503));
        QVERIFY(TestTask::finish(h.feed->trafficPass()).done);
        // A 503 answer still finishes the pass and puts the status code into the card's error
        // text.
        QCOMPARE(wire(*h.feed).value("error").toString(), QStringLiteral("adsb.lol answered 503"));
    }

    // Seeded random answers: whatever comes, the count matches the planes and the card
    // holds no null and no number that is not finite.
    void fuzzedAnswers()
    {
        // A fixed seed makes every run feed the same answers.
        QRandomGenerator random(4848);
        const QList<QJsonValue> oddities{QJsonValue(), QJsonValue(1e308), QJsonValue(-1e308), QJsonValue(1e-308), QJsonValue("ground"),
                                         QJsonValue(""), QJsonValue(true), QJsonValue(QJsonArray{1}), QJsonValue(9.3e18),
                                         QJsonValue(-9.3e18), QJsonValue(0)};
        const char *keys[] = {"hex", "lat", "lon", "alt_baro", "alt_geom", "gs", "track", "true_heading", "baro_rate",
                              "geom_rate", "seen_pos", "flight", "t", "r"};
        SchipholHarness h;
        for (int round = 0; round < 60; ++round) {
            QList<QJsonObject> answer;
            for (int i = 0; i < 40; ++i) {
                // Hexes are drawn from 50 values, so the same aircraft reappears across rounds and
                // within one answer; each answer is 40 aircraft spread over a wide area.
                QJsonObject d = aircraftAt(QString::number(random.bounded(50)), {random.bounded(80.0) - 40, random.bounded(80.0) - 40},
                                           onFinal(random.bounded(8000.0), random.bounded(720.0) - 360));
                for (const char *key : keys) {
                    // Each member is overwritten with an oddity one time in six.
                    if (random.bounded(6) == 0)
                        d.insert(QLatin1String(key), oddities.at(random.bounded(int(oddities.size()))));
                }
                answer.append(d);
            }
            h.feed->ingest(answer);
            m_clock->advance(random.bounded(40));
            QCOMPARE(h.feed->aircraftCount(), qint64(h.feed->planes().size()));
            // Alternates the 24-hour and 12-hour clock between rounds; the failure message shows
            // the first 400 characters of the card.
            const QJsonObject card = h.feed->snapshot(round % 2 == 0);
            QVERIFY2(cleanNumbers(card), QJsonDocument(card).toJson(QJsonDocument::Compact).left(400).constData());
        }
    }

    // Seeded answers around the runways, so that aircraft land and take off, mostly sane,
    // some hostile, over minutes of a moving clock. After every answer the count is the
    // number of tracked planes, every plane sits on the globe with a phase only beside an
    // end, the movements stay in time order within the hour and are never recorded twice,
    // and the card holds no null and no non-finite number.
    void fuzzedTraffic_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("fleet");
        // With a fleet of 12 the same aircraft are seen again and again; with 2000 and at most 39
        // per round over 60 rounds, most are seen once.
        QTest::newRow("a few aircraft seen often") << 14102u << 12;
        QTest::newRow("a busy sky") << 14103u << 120;
        QTest::newRow("many seen once") << 14104u << 2000;
    }
    void fuzzedTraffic()
    {
        QFETCH(quint32, seed);
        QFETCH(int, fleet);
        QRandomGenerator random(seed);
        SchipholHarness h;
        for (int round = 0; round < 60; ++round) {
            // Half the rounds step 10 seconds; the others step anything up to 130 seconds, which
            // is long enough for aircraft to pass out of sight between answers.
            m_clock->advanceMs(random.bounded(2) ? 10000 : qint64(random.bounded(130000)));
            QList<QJsonObject> answer;
            for (int i = 0, n = int(random.bounded(40)); i < n; ++i)
                answer.append(fuzzAircraft(random, QStringLiteral("48%1").arg(random.bounded(fleet), 4, 16, QLatin1Char('0'))));
            h.feed->ingest(answer);

            const QDateTime now = Timing::now();
            QCOMPARE(h.feed->aircraftCount(), qint64(h.feed->planes().size()));
            QVERIFY(h.feed->planes().size() <= SchipholFeed::maxPlanes);
            for (const SchipholFeed::Plane &plane : h.feed->planes()) {
                QVERIFY(std::isfinite(plane.lat) && std::fabs(plane.lat) <= 90 && std::isfinite(plane.lon) && std::fabs(plane.lon) <= 180);
                QVERIFY(std::isfinite(plane.height) && std::isfinite(plane.gs));
                // A plane has a phase exactly when it has an end.
                QCOMPARE(plane.phase.has_value(), plane.end.has_value());
            }
            QDateTime previous;
            QHash<QString, QDateTime> lastOf; // hex and phase to its last movement
            for (const SchipholFeed::Movement &movement : h.feed->movements()) {
                QVERIFY(!previous.isValid() || previous <= movement.at);
                QVERIFY(movement.at.secsTo(now) <= 3600);
                previous = movement.at;
                // Arrivals and departures of one aircraft are tracked apart, under its hex with a
                // trailing 'a' or 'd'.
                const QString key = movement.hex + (movement.phase == SchipholFeed::Phase::arriving ? u'a' : u'd');
                // One landing and one take-off at most per aircraft in 30 minutes, and no
                // take-off within 15 minutes of its landing.
                if (const QDateTime same = lastOf.value(key); same.isValid())
                    QVERIFY2(same.secsTo(movement.at) >= 1800, qPrintable(key));
                // For a take-off, the aircraft's last landing must be at least 900 seconds
                // earlier.
                if (const QDateTime landed = lastOf.value(movement.hex + u'a'); movement.phase == SchipholFeed::Phase::departing && landed.isValid())
                    QVERIFY2(landed.secsTo(movement.at) >= 900, qPrintable(key));
                lastOf.insert(key, movement.at);
            }
            // Each callsign appears once in the route queue.
            for (const QString &callsign : h.feed->routeQueue())
                QCOMPARE(h.feed->routeQueue().count(callsign), 1);
            const QJsonObject card = h.feed->snapshot(true);
            QVERIFY2(cleanNumbers(card), QJsonDocument(card).toJson(QJsonDocument::Compact).constData());
            // The list can be shorter than the planes, since not every tracked plane is listed.
            QVERIFY(card.value("aircraft").toArray().size() <= h.feed->planes().size());
        }
    }
};

QUILLMOR_TEST(SchipholCardTest)
#include "SchipholCardTest.moc"
