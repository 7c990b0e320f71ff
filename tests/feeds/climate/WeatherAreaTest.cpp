/*
 * Tests how WeatherArea turns location settings into a place and a forecast, against a loopback
 * HTTP stub that serves the geocoding search, an IP geolocation answer at the root path and the
 * forecast path. Each test builds a Bench, routes canned JSON answers and sets the location
 * through manual or automatic. It then runs the coroutine to its end with TestTask and checks the
 * place, the error text, the request count and how often the location fix was asked for. Tests
 * that age the caches create a FakeClock and advance it by seconds across the one-hour place limit
 * and the ten-minute failure limit.
 */
#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "feeds/weather/PlaceLookup.h"
#include "feeds/weather/WeatherArea.h"
#include "protocol/HttpTransportError.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QTemporaryDir>
#include <QTest>

using Place = WeatherArea::Place;
using Fix = MacLocation::Fix;
using Coordinates = std::optional<std::pair<double, double>>;

namespace {
const QString kWeatherAreaSearch = QStringLiteral("/v1/search");
const QString kWeatherAreaRoot = QStringLiteral("/");
const QString kWeatherAreaForecast = QStringLiteral("/v1/forecast");
// Expected texts carry the "Protocol error: " prefix exactly once in front of the PlaceLookup
// constants; failureRememberedAsItWas checks that a repeated failure does not add it a second
// time.
const QString kNoManualPlace = QStringLiteral("Protocol error: ") + PlaceLookup::noManualPlaceText;
const QString kNoAutoPlace = QStringLiteral("Protocol error: ") + PlaceLookup::noAutoPlaceText;

// The match is named "Utrecht" with a capital, while rows type "utrecht", so a test can tell a
// name taken from the answer from the typed one; kNoMatch is an empty results array.
const QByteArray kUtrecht = R"({"results":[{"name":"Utrecht","country":"Netherlands","latitude":52.09,"longitude":5.12}]})";
const QByteArray kNoMatch = R"({"results":[]})";
// IP geolocation answers served at the root path; the failing one only has success false and
// carries no coordinates.
const QByteArray kAmsterdamIP = R"({"success":true,"latitude":52.37,"longitude":4.89,"city":"Amsterdam"})";
const QByteArray kNoIP = R"({"success":false})";

// Wraps a preset fix in a task that is already finished, so the location seam answers at once.
QCoro::Task<std::optional<Fix>> ready(std::optional<Fix> fix)
{
    co_return fix;
}

// A weather area on the stub, with a location fix the test sets and counts, and settings
// of its own.
struct Bench {
    LoopbackHttpStub stub;
    // fix is what the location seam returns, and empty means no fix; fixes counts seam calls and
    // fixTimeout keeps the timeout of the last call.
    std::optional<Fix> fix;
    int fixes = 0;
    double fixTimeout = 0;
    // folder is declared before settings because members are built in declaration order and
    // settings is given folder.path(); the secrets hooks return no secret and report every write
    // as kept in store.
    QTemporaryDir folder;
    AppSettings settings{SettingsSecrets{[] { return std::optional<QString>(); },
                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                         folder.path()};
    AreaContext context;
    // area comes last so that seams() can read the stub, which is already built; the seam lambda
    // captures this, so fix and the counters belong to this Bench.
    WeatherArea area{context, seams()};

    WeatherArea::Seams seams()
    {
        // All four URLs share the stub's base, so routes differ only by path; tests replace a
        // single field, such as geocoding, to point it at a closed port.
        const QUrl base = stub.url(QString());
        return {[this](double timeout) {
                    ++fixes;
                    fixTimeout = timeout;
                    return ready(fix);
                },
                base, base, base, base};
    }

    // Sets manual mode and all three typed texts together; the empty defaults for lat and lon mean
    // no coordinates were typed.
    void manual(const QString &city, const QString &lat = {}, const QString &lon = {})
    {
        settings.setLocationMode(AppSettings::LocationMode::manual);
        settings.setManualCity(city);
        settings.setManualLat(lat);
        settings.setManualLon(lon);
    }
    void automatic(const QString &city, const QString &lat = {}, const QString &lon = {})
    {
        // Stores the typed texts through manual and then switches to auto, so auto mode still has
        // a typed city and coordinates to ignore or use.
        manual(city, lat, lon);
        settings.setLocationMode(AppSettings::LocationMode::auto_);
    }
    // Runs resolveLocation to completion and returns either the value or the error it ended with.
    TestTask::Outcome<Place> resolve() { return TestTask::finish(area.resolveLocation(&settings)); }
};
} // namespace

class WeatherAreaTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedCoordinates_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<Coordinates>("coordinates");
        using Pair = Coordinates;
        // A row gives a pair only when both texts are whole finite decimals in range, with a comma
        // accepted as the decimal point; for example "+1.5e1" parses to 15 and "-.5" to -0.5.
        QTest::newRow("points") << "52.37" << "4.89" << Pair({52.37, 4.89});
        QTest::newRow("decimal commas") << "52,37" << "4,89" << Pair({52.37, 4.89});
        QTest::newRow("signs and exponent") << "+1.5e1" << "-.5" << Pair({15, -0.5});
        // -90 and 180 are accepted while 91 and -180.5 are refused, so both range bounds are
        // inclusive.
        QTest::newRow("whole, on the edges") << "-90" << "180" << Pair({-90, 180});
        QTest::newRow("trailing point") << "5." << "6" << Pair({5, 6});
        QTest::newRow("trailing space") << "52.37 " << "4.89" << Pair();
        QTest::newRow("leading space") << "52.37" << " 4.89" << Pair();
        QTest::newRow("nan") << "nan" << "4.89" << Pair();
        QTest::newRow("inf") << "52.37" << "inf" << Pair();
        QTest::newRow("hex") << "0x1p3" << "4.89" << Pair();
        QTest::newRow("too large to be a number") << "1e999" << "4.89" << Pair();
        QTest::newRow("latitude past the pole") << "91" << "4.89" << Pair();
        QTest::newRow("longitude past the line") << "52" << "-180.5" << Pair();
        QTest::newRow("two points") << "52.3.7" << "4.89" << Pair();
        // A comma and a point together are refused, so the comma is never read as a thousands
        // separator.
        QTest::newRow("comma and point") << "52,3.7" << "4.89" << Pair();
        QTest::newRow("empty") << "" << "4.89" << Pair();
        QTest::newRow("sign alone") << "-" << "4.89" << Pair();
        QTest::newRow("Arabic digits") << "٥٢" << "4.89" << Pair();
    }

    void typedCoordinates()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(Coordinates, coordinates);
        // The optional pairs are compared exactly, so each row's doubles must equal what parsing
        // yields.
        QCOMPARE(PlaceLookup::typedCoordinates(lat, lon), coordinates);
    }

    // Manual mode: coordinates first (no request; the name is the typed city as it is),
    // else the typed city by name.
    void manualOrder_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QByteArray>("geocoding");
        QTest::addColumn<std::optional<Place>>("place");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        using P = std::optional<Place>;
        // With valid coordinates no request is made and the name is the typed city unchanged,
        // trailing space included, as "Zeist " shows.
        QTest::newRow("decimal commas, no city") << "" << "52,37" << "4,89" << kUtrecht << P({52.37, 4.89, ""}) << "" << 0;
        QTest::newRow("coordinates and a city") << "Zeist " << "52.37" << "4.89" << kUtrecht << P({52.37, 4.89, "Zeist "}) << "" << 0;
        // When the coordinates fail to parse, the city is geocoded with one request and the name
        // comes from the answer, not from the typed text.
        QTest::newRow("trailing space: the city") << "utrecht" << "52.37 " << "4.89" << kUtrecht << P({52.09, 5.12, "Utrecht"}) << "" << 1;
        // Bad coordinates and an empty city give the manual-place error with no request, so an
        // empty city is never searched.
        QTest::newRow("trailing space, no city") << "" << "52.37 " << "4.89" << kUtrecht << P() << kNoManualPlace << 0;
        QTest::newRow("nan: the city") << "utrecht" << "nan" << "4.89" << kUtrecht << P({52.09, 5.12, "Utrecht"}) << "" << 1;
        QTest::newRow("city not found") << "Atlantis" << "" << "" << kNoMatch << P() << kNoManualPlace << 1;
        QTest::newRow("nothing typed") << "" << "" << "" << kUtrecht << P() << kNoManualPlace << 0;
    }

    void manualOrder()
    {
        QFETCH(QString, city);
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(QByteArray, geocoding);
        QFETCH(std::optional<Place>, place);
        QFETCH(QString, error);
        QFETCH(int, requests);
        Bench bench;
        // The IP route and a fix are prepared even though manual mode must not use them, so that
        // any use would show up in the request count or in fixes.
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(geocoding));
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(kAmsterdamIP));
        bench.fix = Fix{1, 2, "Fix"};
        bench.manual(city, lat, lon);
        const auto found = bench.resolve();
        QCOMPARE(found.value, place);
        QCOMPARE(found.errorText(), error);
        QCOMPARE(bench.stub.totalRequests(), requests);
        // Manual mode never asks for the location fix.
        QCOMPARE(bench.fixes, 0);
    }

    // Auto mode: the fix, else the typed city, else the network's address; typed
    // coordinates never count.
    void autoOrder_data()
    {
        QTest::addColumn<std::optional<Fix>>("fix");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QByteArray>("geocoding");
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<std::optional<Place>>("place");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("log");
        using P = std::optional<Place>;
        // The expected log line when no fix arrives; it comes first in every row without a fix.
        const QString noFix = QStringLiteral("location: this computer's location unavailable, trying manual city / IP");
        // A fix wins over the typed city and the IP answer, and its name is used as given; an
        // empty name is logged as "?".
        QTest::newRow("fix") << std::optional<Fix>({52.1, 5.2, "Zeist"}) << "Utrecht" << kUtrecht << kAmsterdamIP
                             << P({52.1, 5.2, "Zeist"}) << "" << QStringList{"location: using this computer's location → Zeist"};
        QTest::newRow("fix without a name") << std::optional<Fix>({52.1, 5.2, ""}) << "" << kUtrecht << kAmsterdamIP
                                            << P({52.1, 5.2, ""}) << "" << QStringList{"location: using this computer's location → ?"};
        QTest::newRow("city") << std::optional<Fix>() << "utrecht" << kUtrecht << kAmsterdamIP << P({52.09, 5.12, "Utrecht"}) << ""
                              << QStringList{noFix};
        // The expected log shows the coordinates cut to one decimal, 52.37 as 52.3 and 4.89 as
        // 4.8, not rounded.
        QTest::newRow("city not found: IP") << std::optional<Fix>() << "Atlantis" << kNoMatch << kAmsterdamIP
                                            << P({52.37, 4.89, "Amsterdam"}) << ""
                                            << QStringList{noFix, "weather: IP geolocation → Amsterdam (52.3,4.8)"};
        QTest::newRow("no city: IP") << std::optional<Fix>() << "" << kUtrecht << kAmsterdamIP << P({52.37, 4.89, "Amsterdam"}) << ""
                                     << QStringList{noFix, "weather: IP geolocation → Amsterdam (52.3,4.8)"};
        // When the fix, the city and the IP lookup all fail, the error is the auto-place text and
        // only the no-fix line is logged.
        QTest::newRow("nothing") << std::optional<Fix>() << "Atlantis" << kNoMatch << kNoIP << P() << kNoAutoPlace << QStringList{noFix};
    }

    void autoOrder()
    {
        QFETCH(std::optional<Fix>, fix);
        QFETCH(QString, city);
        QFETCH(QByteArray, geocoding);
        QFETCH(QByteArray, ip);
        QFETCH(std::optional<Place>, place);
        QFETCH(QString, error);
        QFETCH(QStringList, log);
        WireLogCapture capture;
        Bench bench;
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(geocoding));
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(ip));
        bench.fix = fix;
        // The typed coordinates 10 and 20 are valid, yet no row expects them, which shows auto
        // mode ignores typed coordinates.
        bench.automatic(city, "10", "20");
        const auto found = bench.resolve();
        QCOMPARE(found.value, place);
        QCOMPARE(found.errorText(), error);
        // Each resolve in auto mode asks for the fix once, passing a timeout of 8.
        QCOMPARE(bench.fixes, 1);
        QCOMPARE(bench.fixTimeout, 8.0);
        QCOMPARE(capture.lines("--"), log);
    }

    // A geocoding request that gets no answer ends the lookup: the network's address is not
    // asked, and the transfer error is what the caller gets.
    void autoGeocodingTransferFailureEnds()
    {
        Bench bench;
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(kAmsterdamIP));
        // Nothing listens on closedPort, so the connection is refused and the request ends in a
        // transfer error rather than an HTTP answer.
        const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
        WeatherArea::Seams seams = bench.seams();
        seams.geocoding = refused;
        // A separate WeatherArea is needed because the Bench's area was built with the stub's
        // seams; this one shares the Bench's context.
        WeatherArea area(bench.context, seams);
        bench.automatic("Utrecht");
        const auto found = TestTask::finish(area.resolveLocation(&bench.settings));
        QVERIFY(found.threw<HttpTransportError>());
        // The IP route is never hit, so a transfer failure stops the chain, unlike a search with
        // no match.
        QCOMPARE(bench.stub.requests(kWeatherAreaRoot), 0);
    }

    // A place is kept for an hour (on the monotonic clock) for the same settings.
    void placeKeptForAnHour()
    {
        FakeClock clock;
        Bench bench;
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(kUtrecht));
        bench.manual("Utrecht");
        QCOMPARE(bench.resolve().value, std::optional<Place>({52.09, 5.12, "Utrecht"}));
        // 3599 seconds is still inside the hour, so the second resolve is served from the cache
        // without a request.
        clock.advance(3599);
        QCOMPARE(bench.resolve().value, std::optional<Place>({52.09, 5.12, "Utrecht"}));
        QCOMPARE(bench.stub.totalRequests(), 1);
        // A jump of the wall clock alone ages nothing.
        clock.set(clock.now().addDays(1));
        bench.resolve();
        QCOMPARE(bench.stub.totalRequests(), 1);
        // One more second brings the age to 3600, which expires the place; the new answer with 52
        // and 5 proves the value was fetched again.
        clock.advance(1);
        // This answer has no country field, so a lookup succeeds without one.
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(R"({"results":[{"name":"Utrecht","latitude":52,"longitude":5}]})"));
        QCOMPARE(bench.resolve().value, std::optional<Place>({52, 5, "Utrecht"}));
        QCOMPARE(bench.stub.totalRequests(), 2);
    }

    // A failure is remembered for ten minutes and raised again as it was: the same kind and
    // text, once "Protocol error: ", and with no new lookup.
    void failureRememberedAsItWas()
    {
        FakeClock clock;
        Bench bench;
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(kNoMatch));
        bench.manual("Atlantis");
        const auto first = bench.resolve();
        // The error kept in the outcome is built from the bare text, while locationFailure's
        // message carries the prefix.
        QCOMPARE(first.error, std::optional(DiderOroError::protocolError(PlaceLookup::noManualPlaceText)));
        QCOMPARE(bench.area.locationFailure()->message, kNoManualPlace);
        // At 599 seconds the failure is still within ten minutes, so it is raised again with no
        // request; at 600 the lookup runs again.
        clock.advance(599);
        const auto again = bench.resolve();
        QCOMPARE(again.error, first.error);
        QCOMPARE(again.errorText(), kNoManualPlace);
        QCOMPARE(bench.stub.totalRequests(), 1);
        clock.advance(1);
        bench.resolve();
        QCOMPARE(bench.stub.totalRequests(), 2);

        // A transfer error comes back as a transfer error.
        Bench unreachable;
        WeatherArea::Seams seams = unreachable.seams();
        seams.geocoding = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
        WeatherArea area(unreachable.context, seams);
        unreachable.manual("Utrecht");
        QVERIFY(TestTask::finish(area.resolveLocation(&unreachable.settings)).threw<HttpTransportError>());
        QVERIFY(TestTask::finish(area.resolveLocation(&unreachable.settings)).threw<HttpTransportError>());
        // After the transfer failure, locationFailure holds a non-empty message.
        QVERIFY(!area.locationFailure()->message.isEmpty());
    }

    // A place found for the same settings, however old, is returned while lookups fail, and
    // again without a lookup while the failure is remembered.
    void stalePlaceWhileLookupsFail()
    {
        FakeClock clock;
        Bench bench;
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(kAmsterdamIP));
        // With an empty city and no fix, auto mode goes straight to the IP lookup.
        bench.automatic("");
        const std::optional<Place> amsterdam = Place{52.37, 4.89, "Amsterdam"};
        QCOMPARE(bench.resolve().value, amsterdam);
        // At 3600 seconds the place has expired, so a lookup runs; IP now fails, but the old
        // Amsterdam place for the same settings is still returned.
        clock.advance(3600);
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(kNoIP));
        QCOMPARE(bench.resolve().value, amsterdam);
        QCOMPARE(bench.stub.totalRequests(), 2);
        // The failure is recorded even though a place was returned.
        QCOMPARE(bench.area.locationFailure()->message, kNoAutoPlace);
        clock.advance(599);
        QCOMPARE(bench.resolve().value, amsterdam);
        QCOMPARE(bench.stub.totalRequests(), 2);
        // Only the two real lookups asked for a fix; the call at 599 seconds was answered from the
        // remembered failure and asked for nothing.
        QCOMPARE(bench.fixes, 2);
    }

    // Any change of a location setting looks up at once, also while a failure is kept.
    void changedSettingLooksUpAtOnce()
    {
        FakeClock clock;
        Bench bench;
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(kNoMatch));
        bench.manual("Atlantis");
        QVERIFY(bench.resolve().error);
        bench.stub.route(kWeatherAreaSearch, LoopbackHttpStub::json(kUtrecht));
        // "x" is not a coordinate, yet any change to a typed text counts as a new setting, so the
        // city is looked up at once despite the failure remembered moments earlier.
        bench.settings.setManualLon("x");
        QCOMPARE(bench.resolve().value, std::optional<Place>({52.09, 5.12, "Utrecht"}));
        QCOMPARE(bench.stub.totalRequests(), 2);
        // The typed texts count in auto mode too.
        bench.settings.setLocationMode(AppSettings::LocationMode::auto_);
        bench.stub.route(kWeatherAreaRoot, LoopbackHttpStub::json(kAmsterdamIP));
        bench.resolve();
        bench.settings.setManualLat("1");
        bench.resolve();
        // Two fix requests show that changing the latitude text in auto mode forced a new lookup
        // instead of a cache hit.
        QCOMPARE(bench.fixes, 2);
    }

    // Calls at the same time are not merged: each looks up.
    void concurrentCallsEachLookUp()
    {
        Bench bench;
        LoopbackHttpStub::Answer slow = LoopbackHttpStub::json(kUtrecht);
        // hold makes the stub keep its answer until release, so both calls are in flight together.
        slow.hold = true;
        bench.stub.route(kWeatherAreaSearch, slow);
        bench.manual("Utrecht");
        const auto first = TestTask::start(bench.area.resolveLocation(&bench.settings));
        const auto second = TestTask::start(bench.area.resolveLocation(&bench.settings));
        // QTRY keeps the event loop running until both requests arrive; two requests show the
        // calls share nothing.
        QTRY_COMPARE(bench.stub.requests(kWeatherAreaSearch), 2);
        bench.stub.release(kWeatherAreaSearch);
        QTRY_VERIFY(first->done && second->done);
        // Both calls end with the same place.
        QCOMPARE(first->value, second->value);
    }

    // The weather carries the place's name as it is, empty for bare coordinates.
    void weatherPassesThePlaceName()
    {
        Bench bench;
        bench.stub.route(kWeatherAreaForecast, LoopbackHttpStub::json(R"({"current":{"temperature_2m":7}})"));
        // Coordinates typed with decimal commas and no city, so the weather's place name must be
        // empty.
        bench.manual("", "52,37", "4,89");
        const auto now = TestTask::finish(bench.area.resolveWeather(&bench.settings, false));
        QVERIFY(now.value);
        QCOMPARE(now.value->place, QString());
        QCOMPARE(now.value->temperature, 7.0);
        // With these default settings the expected unit suffix is "°F".
        QCOMPARE(now.value->unitSuffix, QStringLiteral("°F"));
        const auto query = bench.stub.received().first().queryItems();
        // The forecast query starts with latitude then longitude, and the commas are sent as
        // points.
        QCOMPARE(query.at(0), std::pair(QByteArray("latitude"), QByteArray("52.37")));
        QCOMPARE(query.at(1), std::pair(QByteArray("longitude"), QByteArray("4.89")));
        // After a call with false as its second argument, lastWeather is still empty.
        QVERIFY(!bench.area.lastWeather());

        bench.manual("");
        // With nothing typed, resolveWeather reports the manual-place error text.
        QCOMPARE(TestTask::finish(bench.area.resolveWeather(&bench.settings, true)).errorText(), kNoManualPlace);
    }
};

QUILLMOR_TEST(WeatherAreaTest)
#include "WeatherAreaTest.moc"
