#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholHarness.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
const QString kBearerFlights = QStringLiteral("/public/public-flights/v4/flights");
const QString kLegacyFlights = QStringLiteral("/public-flights/flights");
const QString kToken = QStringLiteral("/oauth/token");

// A "/flights" answer of `count` rows, the first `passing` of them shown, each bound for
// `place`; the others are code-share copies the row rules drop.
QByteArray flightsPage(int count, int passing, const QString &place = QStringLiteral("LHR"), int from = 0)
{
    QJsonArray flights;
    for (int i = 0; i < count; ++i) {
        QJsonObject flight{{"flightName", QStringLiteral("KL%1").arg(from + i)},
                           {"scheduleDateTime", QStringLiteral("2026-03-14T11:%1:00.000+01:00").arg(10 + (from + i) % 50, 2, 10, QLatin1Char('0'))},
                           {"route", QJsonObject{{"destinations", QJsonArray{place}}}}};
        if (i >= passing)
            flight.insert("mainFlight", "XX1");
        flights.append(flight);
    }
    return QJsonDocument(QJsonObject{{"flights", flights}}).toJson(QJsonDocument::Compact);
}

LoopbackHttpStub::Answer tokenAnswer(const QByteArray &json = R"({"access_token":"tok","token_type":"Bearer"})")
{
    return LoopbackHttpStub::json(json);
}

QStringList pathsAsked(const LoopbackHttpStub &stub)
{
    QStringList paths;
    for (const LoopbackHttpStub::Request &request : stub.received())
        paths << request.path();
    return paths;
}

bool pass(SchipholFeed &feed)
{
    return TestTask::finish(feed.boardPass()).done;
}
} // namespace

// The board against the loopback stub: the requests, the two ways of signing in and how
// one is learned, the token's life, failures, paging and the town names.
class SchipholBoardTest : public QObject
{
    Q_OBJECT
    // The rows of the answers lie ahead of this clock.
    std::unique_ptr<FakeClock> m_clock;

private Q_SLOTS:
    void init() { m_clock = std::make_unique<FakeClock>(); }
    void cleanup() { m_clock.reset(); }

    void bearerRequests()
    {
        FakeClock &clock = *m_clock;
        SchipholHarness h(true);
        h.secrets[SchipholFeed::keyName] = QStringLiteral(" a&b=c+d \n");
        h.stub.route(kToken, tokenAnswer());
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(flightsPage(2, 2)));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.feed->legacy(), std::optional<bool>(false));
        const QList<LoopbackHttpStub::Request> &asked = h.stub.received();
        QCOMPARE(asked.first().path(), kToken);
        QCOMPARE(asked.first().method, QByteArray("POST"));
        QCOMPARE(asked.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(asked.first().body, "grant_type=client_credentials&client_id=my-id&client_secret=a%26b%3Dc%2Bd&audience=http%3A%2F%2F127.0.0.1%3A"
                                         + QByteArray::number(h.stub.port()) + "%2Fpublic");
        const LoopbackHttpStub::Request &flights = asked.at(1);
        QCOMPARE(flights.target, "/public/public-flights/v4/flights?flightDirection=A&includedelays=false&fromDateTime=2026-03-14T09%3A56%3A53"
                                 "&toDateTime=2026-03-14T13%3A26%3A53&searchDateTimeField=scheduleDateTime&sort=%2BscheduleDateTime&page=0");
        QCOMPARE(flights.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(flights.header("Accept"), QByteArray("application/json"));
        QCOMPARE(flights.header("User-Agent"), QByteArray("Quillmor (+https://github.com/tavelmoor/quillmor/)"));
        QCOMPARE(flights.header("app_key"), QByteArray());
        QVERIFY(asked.at(2).target.contains("flightDirection=D"));
        QCOMPARE(h.feed->arrivals().size(), 2);
        QCOMPARE(h.feed->departures().size(), 2);
        QCOMPARE(h.feed->boardAt(), clock.now());
        QCOMPARE(h.feed->boardError(), std::nullopt);
        // The next pass reuses the token it keeps, whole.
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kToken), 1);
        QCOMPARE(h.stub.received().last().header("Authorization"), QByteArray("Bearer tok"));
    }

    void legacyRequests()
    {
        SchipholHarness h(true);
        h.stub.route(kToken, LoopbackHttpStub::json(R"({"error":"access_denied"})", 401));
        h.stub.route(kLegacyFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.feed->legacy(), std::optional<bool>(true));
        const LoopbackHttpStub::Request &flights = h.stub.received().at(1);
        QVERIFY(flights.target.startsWith("/public-flights/flights?flightDirection=A&includedelays=false"));
        QCOMPARE(flights.header("app_id"), QByteArray("my-id"));
        QCOMPARE(flights.header("app_key"), QByteArray("my-key"));
        QCOMPARE(flights.header("ResourceVersion"), QByteArray("v4"));
        QCOMPARE(flights.header("Authorization"), QByteArray());
        // Learned: the next pass asks for no token.
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kToken), 1);
        QCOMPARE(h.stub.requests(kLegacyFlights), 4);
        // New credentials: undecided again.
        h.feed->credentialsDidChange();
        QCOMPARE(h.feed->legacy(), std::nullopt);
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kToken), 2);
    }

    void modeLearning_data()
    {
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<int>("bearerStatus");
        QTest::addColumn<int>("legacyStatus");
        QTest::addColumn<QString>("legacy"); // "none", "true" or "false"
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("asked");
        const QByteArray good = R"({"access_token":"tok"})";
        const QString token = kToken;
        const QString bearer = kBearerFlights;
        const QString legacy = kLegacyFlights;
        QTest::newRow("token, then 200") << 200 << good << 200 << 0 << "false" << "" << QStringList{token, bearer, bearer};
        QTest::newRow("token refused, id and key 200") << 401 << QByteArray("{}") << 0 << 200 << "true" << "" << QStringList{token, legacy, legacy};
        QTest::newRow("token 400, id and key 204") << 400 << QByteArray("{}") << 0 << 204 << "true" << "" << QStringList{token, legacy, legacy};
        QTest::newRow("token 403, id and key 403") << 403 << QByteArray("{}") << 0 << 403 << "none" << "Schiphol did not accept this ID and key."
                                                   << QStringList{token, legacy};
        QTest::newRow("bearer refused") << 200 << good << 401 << 0 << "none" << "Schiphol did not accept this ID and key."
                                        << QStringList{token, bearer};
        QTest::newRow("token endpoint 500") << 500 << QByteArray("{}") << 0 << 0 << "none" << "Schiphol answered 500." << QStringList{token};
        QTest::newRow("token without access_token") << 200 << QByteArray(R"({"access_token":7})") << 0 << 0 << "none"
                                                    << "Schiphol answered 200." << QStringList{token};
        QTest::newRow("token not JSON") << 200 << QByteArray("<html>") << 0 << 0 << "none" << "Schiphol answered 200." << QStringList{token};
    }
    void modeLearning()
    {
        QFETCH(int, tokenStatus);
        QFETCH(QByteArray, tokenBody);
        QFETCH(int, bearerStatus);
        QFETCH(int, legacyStatus);
        QFETCH(QString, legacy);
        QFETCH(QString, error);
        QFETCH(QStringList, asked);
        SchipholHarness h(true);
        h.stub.route(kToken, LoopbackHttpStub::json(tokenBody, tokenStatus));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(bearerStatus == 200 ? flightsPage(0, 0) : QByteArray("{}"), bearerStatus));
        h.stub.route(kLegacyFlights, LoopbackHttpStub::json(legacyStatus == 200 ? flightsPage(0, 0) : QByteArray(), legacyStatus));
        QVERIFY(pass(*h.feed));
        QCOMPARE(pathsAsked(h.stub), asked);
        const std::optional<bool> learned = h.feed->legacy();
        QCOMPARE(learned ? (*learned ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none"), legacy);
        QCOMPARE(h.feed->boardError().value_or(QString()), error);
        QCOMPARE(h.feed->boardAt().isValid(), error.isEmpty());
    }

    // Once bearer mode worked, a refused token request is a refusal, not a reason to try
    // the id and key in headers.
    void bearerKnownTokenRefused()
    {
        SchipholHarness h(true);
        h.stub.queue(kToken, tokenAnswer(R"({"access_token":"tok","expires_in":60})"));
        h.stub.route(kToken, LoopbackHttpStub::json("{}", 401));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.feed->legacy(), std::optional<bool>(false));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.feed->boardError(), std::optional<QString>("Schiphol did not accept this ID and key."));
        QCOMPARE(h.stub.requests(kLegacyFlights), 0);
        QVERIFY(h.feed->arrivals().isEmpty());
    }

    void tokenLife_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<qint64>("reusedAfter"); // seconds: the token still serves
        QTest::addColumn<qint64>("renewedAfter");
        QTest::addColumn<int>("perPass"); // token requests of one pass (the arrivals and the departures)
        QTest::newRow("no expires_in: 1800 s") << QByteArray(R"({"access_token":"tok"})") << qint64(1800 - 61) << qint64(1800 - 59) << 1;
        QTest::newRow("expires_in 3600") << QByteArray(R"({"access_token":"tok","expires_in":3600})") << qint64(3600 - 61)
                                         << qint64(3600 - 59) << 1;
        QTest::newRow("expires_in past a day") << QByteArray(R"({"access_token":"tok","expires_in":1e12})") << qint64(86400 - 61)
                                               << qint64(86400 - 59) << 1;
        QTest::newRow("expires_in -5 is 1 s") << QByteArray(R"({"access_token":"tok","expires_in":-5})") << qint64(-1) << qint64(0) << 2;
        QTest::newRow("expires_in a text") << QByteArray(R"({"access_token":"tok","expires_in":"7"})") << qint64(1800 - 61)
                                           << qint64(1800 - 59) << 1;
    }
    void tokenLife()
    {
        QFETCH(QByteArray, token);
        QFETCH(qint64, reusedAfter);
        QFETCH(qint64, renewedAfter);
        QFETCH(int, perPass);
        FakeClock &clock = *m_clock;
        const QDateTime start = clock.now();
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer(token));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(flightsPage(0, 0)));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kToken), perPass);
        if (reusedAfter >= 0) {
            clock.set(start.addSecs(reusedAfter));
            QVERIFY(pass(*h.feed));
            QCOMPARE(h.stub.requests(kToken), perPass);
        }
        clock.set(start.addSecs(renewedAfter));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kToken), 2 * perPass);
        QCOMPARE(h.feed->boardError(), std::nullopt);
    }

    void failuresKeepOrEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows");
        QTest::newRow("429") << 429 << "Schiphol's rate limit; trying again later." << 1;
        QTest::newRow("500") << 500 << "Schiphol answered 500." << 1;
        QTest::newRow("204") << 204 << "" << 0;
        QTest::newRow("401") << 401 << "Schiphol did not accept this ID and key." << 0;
        QTest::newRow("403") << 403 << "Schiphol did not accept this ID and key." << 0;
    }
    void failuresKeepOrEmpty()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, rows);
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        h.stub.queue(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        h.stub.queue(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(QByteArray(), status));
        QVERIFY(pass(*h.feed));
        const QDateTime good = h.feed->boardAt();
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.feed->boardError().value_or(QString()), error);
        QCOMPARE(h.feed->arrivals().size(), rows);
        QCOMPARE(h.feed->departures().size(), rows);
        if (!error.isEmpty())
            QCOMPARE(h.feed->boardAt(), good);
    }

    void paging_data()
    {
        QTest::addColumn<QList<QByteArray>>("pages"); // the arrivals' pages in order
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        QTest::newRow("20 rows, 3 passing, then 19") << QList<QByteArray>{flightsPage(20, 3), flightsPage(19, 1, "LHR", 40)} << 2 << 4;
        QTest::newRow("19 rows never lead on") << QList<QByteArray>{flightsPage(19, 19)} << 1 << 6;
        QTest::newRow("full pages with nothing kept: pages 0 to 4")
            << QList<QByteArray>{flightsPage(20, 0), flightsPage(20, 0), flightsPage(20, 0), flightsPage(20, 0), flightsPage(20, 0)}
            << 5 << 0;
        QTest::newRow("8 kept stop a full page") << QList<QByteArray>{flightsPage(20, 8), flightsPage(20, 8, "LHR", 20)} << 1 << 6;
        QTest::newRow("7 kept lead on") << QList<QByteArray>{flightsPage(20, 7), flightsPage(3, 3, "LHR", 20)} << 2 << 6;
        QTest::newRow("flights not a list ends the direction") << QList<QByteArray>{QByteArray(R"({"flights":{}})")} << 1 << 0;
    }
    void paging()
    {
        QFETCH(QList<QByteArray>, pages);
        QFETCH(int, asked);
        QFETCH(int, shown);
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        for (const QByteArray &page : pages)
            h.stub.queue(kBearerFlights, LoopbackHttpStub::json(page));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(R"({"flights":[]})"));
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(kBearerFlights), asked + 1); // and one for the departures
        QCOMPARE(h.feed->arrivals().size(), shown);
        int page = 0;
        for (const LoopbackHttpStub::Request &request : h.stub.received()) {
            if (request.path() == kBearerFlights && request.target.contains("flightDirection=A"))
                QVERIFY(request.target.endsWith("&page=" + QByteArray::number(page++)));
        }
    }

    // Soonest first by estimate, else schedule: a late flight sorts after a later one.
    void soonestFirst()
    {
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(R"({"flights":[
            {"flightName":"A1","scheduleDateTime":"2026-03-14T11:00:00+01:00","estimatedLandingTime":"2026-03-14T11:40:00+01:00"},
            {"flightName":"A2","scheduleDateTime":"2026-03-14T11:20:00+01:00"},
            {"flightName":"A3","scheduleDateTime":"2026-03-14T11:10:00+01:00"}]})"));
        QVERIFY(pass(*h.feed));
        QStringList names;
        for (const SchipholFeed::Flight &flight : h.feed->arrivals())
            names << flight.name;
        QCOMPARE(names, QStringList({"A3", "A2", "A1"}));
    }

    void townNames()
    {
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        QJsonArray flights;
        int minute = 10;
        for (const char *place : {"LHR", "CDG", "JFK", "DXB", "abc", "LONG"}) {
            flights.append(QJsonObject{{"flightName", QStringLiteral("KL%1").arg(minute)},
                                       {"scheduleDateTime", QStringLiteral("2026-03-14T11:%1:00+01:00").arg(minute)},
                                       {"route", QJsonObject{{"destinations", QJsonArray{QString::fromLatin1(place)}}}}});
            ++minute;
        }
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(QJsonDocument(QJsonObject{{"flights", flights}}).toJson()));
        const QString destinations = QStringLiteral("/public/public-flights/v4/destinations/");
        h.stub.route(destinations + "LHR", LoopbackHttpStub::json(R"({"city":"London","publicName":{"english":"London Heathrow"}})"));
        h.stub.route(destinations + "CDG", LoopbackHttpStub::json(R"({"city":"","publicName":{"english":"Paris Charles de Gaulle"}})"));
        h.stub.route(destinations + "JFK", LoopbackHttpStub::json(R"({"iata":"JFK"})"));
        h.stub.route(destinations + "DXB", LoopbackHttpStub::json("{}", 500));
        QVERIFY(pass(*h.feed));
        const QHash<QString, QString> expected{{"LHR", "London"}, {"CDG", "Paris Charles de Gaulle"}, {"JFK", "JFK"}};
        QCOMPARE(h.feed->places(), expected);
        QCOMPARE(h.stub.requests(destinations + "DXB"), 1);
        QCOMPARE(h.stub.requests(destinations + "abc"), 0);
        QCOMPARE(h.stub.requests(destinations + "LONG"), 0);
        QCOMPARE(h.feed->arrivals().size(), 6);

        // The file: compact, read back by a new feed; a failed code is asked again.
        QFile file(h.feed->placesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains('\n') && !bytes.contains(": "));
        QCOMPARE(QJsonDocument::fromJson(bytes).object().size(), 3);
        h.make();
        QCOMPARE(h.feed->places(), expected);
        QVERIFY(pass(*h.feed));
        QCOMPARE(h.stub.requests(destinations + "DXB"), 2);
        QCOMPARE(h.stub.requests(destinations + "LHR"), 1);
        // The card names the town, else the code.
        const QJsonArray rows = h.feed->snapshot(true).value("arrivals").toArray();
        QCOMPARE(rows.at(0).toObject().value("place").toString(), QStringLiteral("London"));
        QCOMPARE(rows.at(3).toObject().value("place").toString(), QStringLiteral("DXB"));
    }

    void placesFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("places");
        QTest::newRow("two") << QByteArray(R"({"LHR":"London","CDG":"Paris"})") << 2;
        QTest::newRow("not JSON") << QByteArray("{LHR") << 0;
        QTest::newRow("a list") << QByteArray(R"(["LHR"])") << 0;
        QTest::newRow("a number among texts") << QByteArray(R"({"LHR":"London","CDG":7})") << 0;
        QTest::newRow("over 1 MiB") << QByteArray(R"({"LHR":"London"})") + QByteArray(1024 * 1024, ' ') << 0;
    }
    void placesFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, places);
        SchipholHarness h;
        Fixture::write(QFileInfo(h.feed->placesPath()).absolutePath(), QStringLiteral("schiphol-places.json"), bytes);
        h.make();
        QCOMPARE(h.feed->places().size(), places);
    }

    // A credentialed request is never sent on to another origin, in either mode.
    void redirectKeepsCredentials_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("bearer") << false;
        QTest::newRow("id and key") << true;
    }
    void redirectKeepsCredentials()
    {
        QFETCH(bool, legacy);
        SchipholHarness h(true);
        LoopbackHttpStub elsewhere;
        elsewhere.route(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        elsewhere.route(kLegacyFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        h.stub.route(kToken, legacy ? LoopbackHttpStub::json("{}", 401) : tokenAnswer());
        LoopbackHttpStub::Answer moved{302, "text/plain", "moved", false, {}};
        moved.headers = {{"Location", elsewhere.url(legacy ? kLegacyFlights : kBearerFlights).toEncoded()}};
        h.stub.route(legacy ? kLegacyFlights : kBearerFlights, moved);
        QVERIFY(pass(*h.feed));
        QCOMPARE(elsewhere.totalRequests(), 0);
        QCOMPARE(h.feed->boardError(), std::optional<QString>("Schiphol answered 302."));
    }

    void selfSignedRefused()
    {
        LoopbackHttpStub tls(TestCertificates::loopbackServer());
        tls.route(kToken, tokenAnswer());
        SchipholHarness h(true);
        SchipholFeed::Seams seams = h.seams();
        seams.api = seams.token = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(tls.port()));
        h.make(seams);
        QVERIFY(pass(*h.feed));
        QVERIFY(h.feed->boardError());
        QVERIFY(!h.feed->boardError()->startsWith(QStringLiteral("Schiphol")));
        QCOMPARE(tls.totalRequests(), 0);
        QVERIFY(!h.feed->boardAt().isValid());
    }

    // A pass begun before the credentials changed stores nothing, not even its failure.
    void changeDuringPass()
    {
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(flightsPage(2, 2));
        held.hold = true;
        h.stub.route(kBearerFlights, held);
        auto outcome = TestTask::start(h.feed->boardPass());
        QTRY_COMPARE(h.stub.requests(kBearerFlights), 1);
        h.secrets.clear();
        h.feed->credentialsDidChange();
        h.stub.route(kBearerFlights, LoopbackHttpStub::json(flightsPage(2, 2)));
        h.stub.release(kBearerFlights);
        QTRY_VERIFY(outcome->done);
        QVERIFY(h.feed->arrivals().isEmpty());
        QVERIFY(!h.feed->boardAt().isValid());
        QCOMPARE(h.feed->boardError(), std::nullopt);
        QCOMPARE(h.feed->legacy(), std::nullopt);
    }

    // Removing the id or key empties both lists at once and clears the error.
    void removingCredentials()
    {
        SchipholHarness h(true);
        h.stub.route(kToken, tokenAnswer());
        h.stub.queue(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        h.stub.queue(kBearerFlights, LoopbackHttpStub::json(flightsPage(1, 1)));
        h.stub.route(kBearerFlights, LoopbackHttpStub::json("{}", 500));
        QVERIFY(pass(*h.feed));
        QVERIFY(pass(*h.feed));
        QVERIFY(h.feed->boardError());
        QCOMPARE(h.feed->arrivals().size(), 1);
        h.secrets.remove(SchipholFeed::keyName);
        QVERIFY(!h.feed->hasCredentials());
        h.feed->credentialsDidChange();
        QCOMPARE(h.feed->boardError(), std::nullopt);
        QVERIFY(h.feed->arrivals().isEmpty() && h.feed->departures().isEmpty());
    }
};

QUILLMOR_TEST(SchipholBoardTest)
#include "SchipholBoardTest.moc"
