/*
 * Tests the OpenMeteo calls that fetch current conditions, daily forecasts, geocoded places and an
 * IP-based location. It also tests the pure pieces those calls rely on: the weather-code-to-Sky
 * table, Sky's raw names, decimal text, base-address selection and the failure sentences a person
 * reads. Network tests route paths on a LoopbackHttpStub and pass its base URL as the call's last
 * argument. They run the call through TestTask and check the parsed value, the exact query sent
 * and the lines WireLogCapture collected. Bad answers become a protocol error for current and
 * daily but an empty value for geocode and ipLocate; transfer failures throw except in ipLocate.
 */
#include "core/shared/OpenMeteo.h"
#include "feeds/FeedHosts.h"
#include "feeds/weather/PlaceLookup.h"
#include "feeds/weather/WebGet.h"
#include "foundation/Store.h"
#include "protocol/DiderOroError.h"
#include "protocol/HttpTransportError.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QSettings>
#include <QTest>

#include <cmath>
#include <limits>

using OpenMeteo::Day;
using OpenMeteo::IPLoc;
using OpenMeteo::Now;
using OpenMeteo::Place;
using OpenMeteo::Sky;
using Query = QList<std::pair<QByteArray, QByteArray>>;

// Registered so QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(OpenMeteo::Sky)
Q_DECLARE_METATYPE(OpenMeteo::Now)
Q_DECLARE_METATYPE(std::optional<OpenMeteo::Place>)
Q_DECLARE_METATYPE(std::optional<OpenMeteo::IPLoc>)

namespace {
const QString kForecast = QStringLiteral("/v1/forecast");
const QString kSearch = QStringLiteral("/v1/search");
// ipLocate asks the base's root path, as ipLocateReads checks through the request target.
const QString kRoot = QStringLiteral("/");

// The stub holds this answer without replying, so a call stays pending until its time-out or
// cancellation ends it.
LoopbackHttpStub::Answer held()
{
    LoopbackHttpStub::Answer a = LoopbackHttpStub::json("{}");
    a.hold = true;
    return a;
}

// Passed as each call's base, so requests go to the loopback stub instead of the configured host.
QUrl base(const LoopbackHttpStub &stub)
{
    return stub.url(QString());
}

// A base whose port refuses connections, giving a transfer failure without any wait.
QUrl refused()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
}

// Builds the Now a metric call for place "Here" should produce: the suffixes follow from the units
// and the place from the argument, so each row's change sets only the fields its JSON supplies.
Now metricNow(std::function<void(Now &)> change)
{
    Now now;
    now.unitSuffix = QStringLiteral("°C");
    now.windSuffix = QStringLiteral("km/h");
    now.place = QStringLiteral("Here");
    change(now);
    return now;
}
} // namespace

class OpenMeteoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void skyTable_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<Sky>("sky");
        QTest::addColumn<QString>("label");
        // Adds one row per code, named after the code, with all of them expecting the same sky and
        // label.
        const auto rows = [](std::initializer_list<qint64> codes, Sky sky, const QString &label) {
            for (qint64 code : codes)
                QTest::addRow("%lld", code) << code << sky << label;
        };
        rows({0}, Sky::clear, "Clear");
        rows({1, 2}, Sky::partlyCloudy, "Partly cloudy");
        rows({3}, Sky::cloudy, "Cloudy");
        rows({45, 48}, Sky::fog, "Fog");
        rows({51, 53, 55, 56, 57}, Sky::drizzle, "Drizzle");
        rows({61, 63, 65, 66, 67}, Sky::rain, "Rain");
        rows({71, 73, 75, 77, 85, 86}, Sky::snow, "Snow");
        rows({80, 81, 82}, Sky::showers, "Showers");
        rows({95, 96, 99}, Sky::thunder, "Thunderstorm");
        // Codes outside the table map to unknown, whose label is an em dash: negatives, gaps such
        // as 4 and 44, values above 99, and both qint64 extremes.
        rows({-1, 4, 44, 100, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}, Sky::unknown,
             QStringLiteral("\u2014"));
    }

    void skyTable()
    {
        QFETCH(qint64, code);
        QFETCH(Sky, sky);
        QFETCH(QString, label);
        QCOMPARE(OpenMeteo::sky(code), sky);
        QCOMPARE(OpenMeteo::sky(code).label(), label);
    }

    // The raw values are the kinds' names, exactly; nothing else makes a sky.
    void skyRawValues()
    {
        const QStringList raws{"clear", "partlyCloudy", "cloudy", "fog", "drizzle", "rain", "snow", "showers", "thunder", "unknown"};
        // Walks the Kind enum by integer value, so the raws list must follow the enum's order from
        // clear to unknown.
        for (int kind = Sky::clear; kind <= Sky::unknown; ++kind) {
            const Sky sky(static_cast<Sky::Kind>(kind));
            QCOMPARE(sky.rawValue(), raws.at(kind));
            QCOMPARE(Sky::fromRawValue(sky.rawValue()), std::optional<Sky>(sky));
        }
        // Parsing is exact: another case, a leading space, a label-style name and empty text all
        // give nothing.
        for (const char *text : {"Clear", "partlycloudy", " snow", "thunderstorm", ""})
            QCOMPARE(Sky::fromRawValue(QString::fromUtf8(text)), std::nullopt);
    }

    void decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The text must be the shortest form that reads back as the same double. It always has a
        // decimal point, so 52.0 keeps ".0". It is never in exponent form, so 1e-7 is written out,
        // and 0.1 + 0.2 needs all seventeen digits.
        QTest::newRow("two places") << 52.37 << "52.37";
        QTest::newRow("one place") << 4.9 << "4.9";
        QTest::newRow("negative") << -0.1 << "-0.1";
        QTest::newRow("whole") << 52.0 << "52.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("longest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("tiny, never an exponent") << 1e-7 << "0.0000001";
    }

    void decimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(OpenMeteo::decimal(value), text);
        // Checks the round trip the shortest-form rule promises.
        QCOMPARE(text.toDouble(), value);
    }

    void currentQuery_data()
    {
        QTest::addColumn<bool>("metric");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("unitSuffix");
        QTest::addColumn<QString>("windSuffix");
        // The commas between field names are compared percent-encoded as %2C, because query items
        // are compared as raw wire bytes.
        const QByteArray fields = "temperature_2m%2Crelative_humidity_2m%2Cweather_code%2Cis_day%2Cwind_speed_10m";
        // The unit choice changes both query parameters and both suffixes stored on the result;
        // the coordinates go out through decimal, so -0.1 stays "-0.1".
        QTest::newRow("metric") << true
                                << Query{{"latitude", "52.37"}, {"longitude", "-0.1"}, {"current", fields},
                                         {"temperature_unit", "celsius"}, {"wind_speed_unit", "kmh"}, {"timezone", "auto"}}
                                << "°C" << "km/h";
        QTest::newRow("imperial") << false
                                  << Query{{"latitude", "52.37"}, {"longitude", "-0.1"}, {"current", fields},
                                           {"temperature_unit", "fahrenheit"}, {"wind_speed_unit", "mph"}, {"timezone", "auto"}}
                                  << "°F" << "mph";
    }

    // The query key by key and in order; the log line with the coordinates as the wire
    // log shortens them.
    void currentQuery()
    {
        QFETCH(bool, metric);
        QFETCH(Query, query);
        QFETCH(QString, unitSuffix);
        QFETCH(QString, windSuffix);
        WireLogCapture log;
        LoopbackHttpStub stub;
        stub.route(kForecast, LoopbackHttpStub::json(R"({"current":{"temperature_2m":12.5}})"));
        // The empty braces are the cancel token, in the position transferFailures fills with a
        // real one.
        const auto now = TestTask::finish(OpenMeteo::current(52.37, -0.1, metric, "Here", {}, base(stub)));
        QVERIFY(now.value);
        QCOMPARE(now.value->unitSuffix, unitSuffix);
        QCOMPARE(now.value->windSuffix, windSuffix);
        QCOMPARE(now.value->place, QStringLiteral("Here"));
        QCOMPARE(stub.received().size(), 1);
        QCOMPARE(stub.received().first().method, QByteArray("GET"));
        QCOMPARE(stub.received().first().path(), kForecast);
        QCOMPARE(stub.received().first().queryItems(), query);
        // The log cuts coordinates to one decimal without rounding, so 52.37 is logged as 52.3,
        // not 52.4.
        QCOMPARE(log.lines("--"), QStringList{"weather GET forecast lat=52.3 lon=-0.1"});
    }

    void currentReads_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<Now>("now");
        // An empty current object still yields a value, with every reading left at Now's defaults.
        QTest::newRow("empty") << QByteArray("{}") << metricNow([](Now &) {});
        QTest::newRow("all fields")
            << QByteArray(R"({"temperature_2m":-3.5,"relative_humidity_2m":80,"weather_code":85,"is_day":1,"wind_speed_10m":12.25})")
            << metricNow([](Now &n) {
                   n.temperature = -3.5;
                   n.humidity = 80;
                   n.code = 85;
                   n.sky = Sky::snow;
                   n.windSpeed = 12.25;
               });
        QTest::newRow("night") << QByteArray(R"({"is_day":0})") << metricNow([](Now &n) { n.isDay = false; });
        // Only the number 1 keeps day: 0 and 2 both set night, while the text "0" in the next row
        // counts as missing and leaves the default.
        QTest::newRow("is_day 2") << QByteArray(R"({"is_day":2})") << metricNow([](Now &n) { n.isDay = false; });
        QTest::newRow("is_day as text is missing") << QByteArray(R"({"is_day":"0"})") << metricNow([](Now &) {});
        // Fractions are cut toward zero: 61.7 becomes 61, and 82.9 becomes 82, which maps to
        // showers.
        QTest::newRow("humidity cut toward zero") << QByteArray(R"({"relative_humidity_2m":61.7})")
                                                  << metricNow([](Now &n) { n.humidity = 61; });
        QTest::newRow("code cut toward zero") << QByteArray(R"({"weather_code":82.9})") << metricNow([](Now &n) {
            n.code = 82;
            n.sky = Sky::showers;
        });
        // 1e300 does not fit the integer code, so code and sky stay unset rather than taking a
        // wrapped or clamped value.
        QTest::newRow("code out of range is missing") << QByteArray(R"({"weather_code":1e300})") << metricNow([](Now &) {});
        // Unlike a missing code, a negative one is kept as -1 and its sky becomes unknown.
        QTest::newRow("negative code") << QByteArray(R"({"weather_code":-1})") << metricNow([](Now &n) {
            n.code = -1;
            n.sky = Sky::unknown;
        });
        // Nulls, text, arrays and objects in numeric fields all count as absent, never as errors.
        QTest::newRow("nulls and texts are missing")
            << QByteArray(R"({"temperature_2m":null,"relative_humidity_2m":"61","wind_speed_10m":[3],"weather_code":{}})")
            << metricNow([](Now &) {});
    }

    void currentReads()
    {
        QFETCH(QByteArray, current);
        QFETCH(Now, now);
        LoopbackHttpStub stub;
        // The current object sits inside a response with other keys, which the reader ignores.
        stub.route(kForecast, LoopbackHttpStub::json(R"({"latitude":52.37,"current":)" + current + "}"));
        QCOMPARE(TestTask::finish(OpenMeteo::current(1, 2, true, "Here", {}, base(stub))).value, std::optional<Now>(now));
    }

    void currentBadResponse_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        // Every row must end in the same protocol error. The rows cover an HTTP error status, a
        // non-JSON body, a top-level array, a current that is not an object, an empty body and an
        // oversized body.
        QTest::newRow("error answer") << LoopbackHttpStub::json(R"({"error":true,"reason":"Latitude must be in range of -90 to 90°."})", 400);
        QTest::newRow("not JSON") << LoopbackHttpStub::json("<html>busy</html>", 503);
        QTest::newRow("a list") << LoopbackHttpStub::json(R"([{"current":{}}])");
        QTest::newRow("current not an object") << LoopbackHttpStub::json(R"({"current":[]})");
        QTest::newRow("empty body") << LoopbackHttpStub::json("");
        // The padding alone equals maxBodyBytes, so the wrapped body is past the limit while still
        // valid JSON; only its size can cause the failure.
        QTest::newRow("over a MiB") << LoopbackHttpStub::json("{\"current\":{},\"pad\":\"" + QByteArray(WebGet::maxBodyBytes, 'x') + "\"}");
    }

    void currentBadResponse()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        WireLogCapture log;
        LoopbackHttpStub stub;
        stub.route(kForecast, answer);
        const auto now = TestTask::finish(OpenMeteo::current(52.0, 4.0, true, "", {}, base(stub)));
        QCOMPARE(now.error, std::optional(DiderOroError::protocolError("weather: bad response")));
        const QStringList lines = log.lines("--");
        // Exactly two lines: the request line, then the failure line carrying the body size.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("weather GET forecast lat=52.0 lon=4.0"));
        // Within the limit the logged size must equal the body's byte count; past it, only the
        // line's start is checked.
        if (answer.body.size() <= WebGet::maxBodyBytes)
            QCOMPARE(lines.last(), QStringLiteral("weather: bad response (%1 B)").arg(answer.body.size()));
        else
            QVERIFY2(lines.last().startsWith("weather: bad response ("), qPrintable(lines.last()));
    }

    void dailyReads_data()
    {
        QTest::addColumn<QByteArray>("daily");
        QTest::addColumn<QList<Day>>("days");
        QTest::newRow("no days") << QByteArray(R"({"time":[]})") << QList<Day>{};
        QTest::newRow("full")
            << QByteArray(R"({"time":["2026-03-14","2026-03-15"],"weather_code":[61,3],"temperature_2m_max":[9.5,11],)"
                          R"("temperature_2m_min":[2,-1.5],"precipitation_probability_max":[80,5]})")
            << QList<Day>{{"2026-03-14", 61, Sky::rain, 9.5, 2, 80}, {"2026-03-15", 3, Sky::cloudy, 11, -1.5, 5}};
        // Rows follow the time list. A shorter column or a null gives 0 (and so a clear sky) and
        // no precipitation value. A column that is not a list, such as "none", is ignored. 40.9 is
        // cut to 40.
        QTest::newRow("short columns and nulls")
            << QByteArray(R"({"time":["a","b","c"],"weather_code":[95,null],"temperature_2m_max":[null,4],)"
                          R"("temperature_2m_min":"none","precipitation_probability_max":[40.9]})")
            << QList<Day>{{"a", 95, Sky::thunder, 0, 0, 40}, {"b", 0, Sky::clear, 4, 0, {}}, {"c", 0, Sky::clear, 0, 0, {}}};
    }

    void dailyReads()
    {
        QFETCH(QByteArray, daily);
        QFETCH(QList<Day>, days);
        LoopbackHttpStub stub;
        stub.route(kForecast, LoopbackHttpStub::json(R"({"daily":)" + daily + "}"));
        // The 3 is the forecast day count; the result list still has one entry per date in time.
        QCOMPARE(TestTask::finish(OpenMeteo::daily(1, 2, true, 3, {}, base(stub))).value, std::optional(days));
    }

    void dailyQueryAndBadAnswers()
    {
        LoopbackHttpStub stub;
        stub.route(kForecast, LoopbackHttpStub::json(R"({"daily":{"time":[]}})"));
        TestTask::finish(OpenMeteo::daily(52.37, 4.0, false, 7, {}, base(stub)));
        // An imperial daily query sets only temperature_unit, with no wind unit, and sends
        // forecast_days from the argument, here 7.
        QCOMPARE(stub.received().first().queryItems(),
                 (Query{{"latitude", "52.37"}, {"longitude", "4.0"},
                        {"daily", "weather_code%2Ctemperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max"},
                        {"temperature_unit", "fahrenheit"}, {"forecast_days", "7"}, {"timezone", "auto"}}));

        // Each body lacks a usable daily time list or is not JSON. The cases are a missing daily,
        // daily as a list, daily without time, time as text, and a time entry that is not text.
        // All give the daily protocol error.
        for (const char *body : {R"({"current":{}})", R"({"daily":[]})", R"({"daily":{}})", R"({"daily":{"time":"2026-03-14"}})",
                                 R"({"daily":{"time":["2026-03-14",5]}})", "not json"}) {
            stub.route(kForecast, LoopbackHttpStub::json(body));
            QCOMPARE(TestTask::finish(OpenMeteo::daily(1, 2, true, 1, {}, base(stub))).error,
                     std::optional(DiderOroError::protocolError("weather: bad daily response")));
        }
    }

    void geocodeReads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Place>>("place");
        QTest::newRow("match") << QByteArray(R"({"results":[{"name":"Utrecht","country":"Netherlands","latitude":52.09,"longitude":5.12}]})")
                               << std::optional<Place>({"Utrecht", "Netherlands", 52.09, 5.12});
        QTest::newRow("no name, no country") << QByteArray(R"({"results":[{"latitude":1,"longitude":2,"name":7}]})")
                                             << std::optional<Place>({"utrecht ", "", 1, 2});
        QTest::newRow("no results") << QByteArray(R"({"results":[]})") << std::optional<Place>();
        QTest::newRow("results missing") << QByteArray(R"({"generationtime_ms":0.2})") << std::optional<Place>();
        // Only the first result counts: a non-object first entry gives nothing even though the
        // second entry is usable.
        QTest::newRow("first not an object") << QByteArray(R"({"results":[1,{"latitude":1,"longitude":2}]})") << std::optional<Place>();
        QTest::newRow("latitude missing") << QByteArray(R"({"results":[{"name":"X","longitude":2}]})") << std::optional<Place>();
        QTest::newRow("latitude as text") << QByteArray(R"({"results":[{"latitude":"1","longitude":2}]})") << std::optional<Place>();
        QTest::newRow("not JSON") << QByteArray("Bad Gateway") << std::optional<Place>();
    }

    void geocodeReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Place>, place);
        LoopbackHttpStub stub;
        stub.route(kSearch, LoopbackHttpStub::json(body));
        const auto found = TestTask::finish(OpenMeteo::geocode("utrecht ", {}, base(stub)));
        // Unusable bodies give an empty value, never an error of either kind.
        QVERIFY(found.done && !found.error && !found.otherError);
        QCOMPARE(*found.value, place);
    }

    // The name goes out exactly as typed, every character that means something in a query
    // encoded, "+" included (a bare one reads as a space).
    void geocodeQuery()
    {
        WireLogCapture log;
        LoopbackHttpStub stub;
        stub.route(kSearch, LoopbackHttpStub::json(R"({"results":[]})"));
        // A leading space, inner spaces, "&", "+", "=" and a non-ASCII letter must all be encoded;
        // the letter goes out as its UTF-8 bytes %C3%BC.
        const QString name = QStringLiteral(" Den Haag & Co+1=ü");
        TestTask::finish(OpenMeteo::geocode(name, {}, base(stub)));
        const Query query = stub.received().first().queryItems();
        QCOMPARE(query, (Query{{"name", "%20Den%20Haag%20%26%20Co%2B1%3D%C3%BC"}, {"count", "1"}, {"language", "en"}, {"format", "json"}}));
        // Decoding the sent value gives back the name exactly, its leading space included.
        QCOMPARE(QUrl::fromPercentEncoding(query.first().second), name);
        // Geocoding writes no wire-log line at all, so the typed name never reaches the log.
        QCOMPARE(log.lines(), QStringList());
    }

    void ipLocateReads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<IPLoc>>("place");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("success") << QByteArray(R"({"success":true,"latitude":52.3676,"longitude":4.9041,"city":"Amsterdam"})")
                                 << std::optional<IPLoc>({52.3676, 4.9041, "Amsterdam"})
                                 << QStringList{"weather: IP geolocation → Amsterdam (52.3,4.9)"};
        // A missing or non-boolean success counts as success; only the literal false rejects.
        QTest::newRow("no success member") << QByteArray(R"({"latitude":-33.86,"longitude":151.2})")
                                           << std::optional<IPLoc>({-33.86, 151.2, ""})
                                           << QStringList{"weather: IP geolocation → ? (-33.8,151.2)"};
        QTest::newRow("success as text") << QByteArray(R"({"success":"false","latitude":1,"longitude":2,"city":""})")
                                         << std::optional<IPLoc>({1, 2, ""}) << QStringList{"weather: IP geolocation → ? (1.0,2.0)"};
        QTest::newRow("success false") << QByteArray(R"({"success":false,"latitude":1,"longitude":2,"city":"X"})")
                                       << std::optional<IPLoc>() << QStringList();
        QTest::newRow("longitude missing") << QByteArray(R"({"latitude":1,"city":"X"})") << std::optional<IPLoc>() << QStringList();
        QTest::newRow("not JSON") << QByteArray("too many requests") << std::optional<IPLoc>() << QStringList();
    }

    void ipLocateReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<IPLoc>, place);
        QFETCH(QStringList, log);
        WireLogCapture capture;
        LoopbackHttpStub stub;
        stub.route(kRoot, LoopbackHttpStub::json(body));
        QCOMPARE(*TestTask::finish(OpenMeteo::ipLocate({}, base(stub))).value, place);
        // ipLocate's request target is the bare root, with no query.
        QCOMPARE(stub.received().first().target, QByteArray("/"));
        QCOMPARE(capture.lines("--"), log);
    }

    // No answer at all: a refused port, the time-out (scaled) and cancelling. `ipLocate`
    // gives nothing in each case; the others throw.
    void transferFailures()
    {
        LoopbackHttpStub stub;
        // All three paths hold their answers, so every call against this stub waits.
        for (const QString &path : {kForecast, kSearch, kRoot})
            stub.route(path, held());

        {
            const ScopedTimeScale fast(0.01); // 15 s become 150 ms
            // Each pass uses one failing base: the refused port first, then the held stub, which
            // only the scaled 150 ms time-out ends.
            for (const QUrl &at : {refused(), base(stub)}) {
                QVERIFY(TestTask::finish(OpenMeteo::current(1, 2, true, "", {}, at)).threw<HttpTransportError>());
                QVERIFY(TestTask::finish(OpenMeteo::daily(1, 2, true, 1, {}, at)).threw<HttpTransportError>());
                QVERIFY(TestTask::finish(OpenMeteo::geocode("x", {}, at)).threw<HttpTransportError>());
                QCOMPARE(*TestTask::finish(OpenMeteo::ipLocate({}, at)).value, std::nullopt);
            }
            // A byte every 10 ms never stalls the transfer; its pace ends it at the same 15 s
            // all the same.
            LoopbackHttpStub dripping;
            LoopbackHttpStub::Answer drip = LoopbackHttpStub::json("{" + QByteArray(5000, ' ') + "}");
            drip.trickle = 1;
            drip.trickleMs = 10;
            dripping.route(kSearch, drip);
            for (const LoopbackHttpStub *server : {&stub, &dripping}) {
                const auto timedOut = TestTask::finish(OpenMeteo::geocode("x", {}, base(*server)));
                QVERIFY(timedOut.otherError);
                try {
                    std::rethrow_exception(timedOut.otherError);
                } catch (const HttpTransportError &error) {
                    QCOMPARE(error.code(), QNetworkReply::TimeoutError);
                    // The message names the unscaled 15 seconds even while time runs at 0.01.
                    QCOMPARE(error.text(), QStringLiteral("The request timed out after 15 seconds."));
                } catch (...) {
                    QFAIL("not a transfer error");
                }
            }
        }

        CancelToken cancel;
        // Counting from here on leaves out the requests sent by the loops above.
        const int before = stub.totalRequests();
        const auto now = TestTask::start(OpenMeteo::current(1, 2, true, "", cancel, base(stub)));
        const auto days = TestTask::start(OpenMeteo::daily(1, 2, true, 1, cancel, base(stub)));
        const auto place = TestTask::start(OpenMeteo::geocode("x", cancel, base(stub)));
        const auto ip = TestTask::start(OpenMeteo::ipLocate(cancel, base(stub)));
        // Cancelling only after all four requests have reached the stub makes the cancellation hit
        // requests that are already in flight.
        QTRY_COMPARE(stub.totalRequests(), before + 4);
        cancel.cancel();
        QTRY_VERIFY(now->done && days->done && place->done && ip->done);
        QVERIFY(now->threw<CancelledError>());
        QVERIFY(days->threw<CancelledError>());
        QVERIFY(place->threw<CancelledError>());
        // ipLocate turns cancellation into an empty value, as it does with its other failures.
        QCOMPARE(*ip->value, std::nullopt);

        // A token cancelled before the call sends nothing.
        QVERIFY(TestTask::finish(OpenMeteo::geocode("x", cancel, base(stub))).threw<CancelledError>());
        // The unchanged count shows the call with an already-cancelled token sent nothing.
        QCOMPARE(stub.totalRequests(), before + 4);
    }

    void baseAddresses_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("base");
        // A stored base is used only with https and a host, or with http to the loopback address;
        // any other scheme, a missing host or text that is not an address falls back to the
        // default forecast base.
        QTest::newRow("none") << QString() << "https://api.open-meteo.com";
        QTest::newRow("loopback") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123";
        QTest::newRow("https with a path") << "https://example.test/meteo" << "https://example.test/meteo";
        QTest::newRow("another scheme") << "ftp://127.0.0.1/" << "https://api.open-meteo.com";
        // A place is sent in the clear only to this computer.
        QTest::newRow("http elsewhere") << "http://example.test/meteo" << "https://api.open-meteo.com";
        QTest::newRow("a file") << "file:///etc/passwd" << "https://api.open-meteo.com";
        QTest::newRow("no host") << "http://" << "https://api.open-meteo.com";
        QTest::newRow("not an address") << "api.open-meteo.com" << "https://api.open-meteo.com";
    }

    void baseAddresses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, base);
        // A hosts.ini file under the test root, cleared first so one row's value cannot leak into
        // the next.
        QSettings defaults(TestEnvironment::root() + QStringLiteral("/hosts.ini"), QSettings::IniFormat);
        defaults.clear();
        // A null stored value writes no key at all, which tests the default.
        if (!stored.isNull())
            defaults.setValue(FeedHosts::forecast.key, stored);
        QCOMPARE(FeedHosts::base(FeedHosts::forecast, defaults), QUrl(base));
        // endpoint must join base and path without a doubled slash when the base ends in "/", and
        // must keep any path the base already has.
        QCOMPARE(FeedHosts::endpoint(QUrl(base + "/"), kForecast), QUrl(base + kForecast));
    }

    // Without a base the call follows the user defaults, so a hand check can point the app at
    // a stand-in.
    void userDefaultsRedirect()
    {
        LoopbackHttpStub stub;
        stub.route(kSearch, LoopbackHttpStub::json(R"({"results":[{"latitude":1,"longitude":2}]})"));
        // The app's shared settings; the key is removed straight after the call, before the
        // comparison, so a failing check cannot leave the redirect in place for later tests.
        QSettings &defaults = Store::standardDefaults();
        defaults.setValue(FeedHosts::geocoding.key, base(stub).toString());
        const auto found = TestTask::finish(OpenMeteo::geocode("x"));
        defaults.remove(FeedHosts::geocoding.key);
        // The name is the query as typed, because the result carries none.
        QCOMPARE(*found.value, std::optional<Place>({"x", "", 1, 2}));
    }

    // What a person reads of a failure: what failed and what to do; no host, code or
    // protocol words. The place lookup's own sentences pass unchanged.
    void failureTexts_data()
    {
        QTest::addColumn<int>("kind"); // 0 transfer error, 1 protocol error, 2 other
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString unreachable = QStringLiteral(
            "The weather service could not be reached. Check this computer's internet connection; Quillmor tries again by itself.");
        const QString unusable = QStringLiteral("The weather service sent an answer Quillmor could not use. It tries again later.");
        // Host-not-found and refused both read as unreachable, and the host name in the raw text
        // must not show.
        QTest::newRow("host not found") << 0 << int(QNetworkReply::HostNotFoundError)
                                        << "Host geocoding-api.open-meteo.com not found" << unreachable;
        QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << "Connection refused" << unreachable;
        QTest::newRow("time-out") << 0 << int(QNetworkReply::TimeoutError) << "Operation timed out"
                                  << "The weather service did not answer in time. Quillmor tries again by itself.";
        // A server error that arrives as a transfer error reads as an unusable answer, not as an
        // unreachable service.
        QTest::newRow("server error") << 0 << int(QNetworkReply::InternalServerError) << "Error 500" << unusable;
        QTest::newRow("bad response") << 1 << 0 << "weather: bad response" << unusable;
        // The place lookup's texts travel as protocol errors but pass through word for word.
        QTest::newRow("no place, auto") << 1 << 0 << PlaceLookup::noAutoPlaceText << PlaceLookup::noAutoPlaceText;
        QTest::newRow("no place, manual") << 1 << 0 << PlaceLookup::noManualPlaceText << PlaceLookup::noManualPlaceText;
        QTest::newRow("anything else") << 2 << 0 << "boom" << unusable;
    }

    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        std::exception_ptr error;
        // Builds an exception of the row's kind as an exception_ptr, the form failureText takes.
        if (kind == 0)
            error = std::make_exception_ptr(HttpTransportError(QNetworkReply::NetworkError(code), text));
        else if (kind == 1)
            error = std::make_exception_ptr(DiderOroError::protocolError(text));
        else
            error = std::make_exception_ptr(std::runtime_error(text.toStdString()));
        QCOMPARE(OpenMeteo::failureText(error), shown);
        // No shown sentence may contain the service's host name or the protocol-error prefix.
        QVERIFY(!shown.contains(QStringLiteral("open-meteo")));
        QVERIFY(!shown.contains(QStringLiteral("Protocol error")));
    }
};

// Registers the class with the shared test main; the moc include supplies the Q_OBJECT code for a
// class defined in a .cpp file.
QUILLMOR_TEST(OpenMeteoTest)
#include "OpenMeteoTest.moc"
