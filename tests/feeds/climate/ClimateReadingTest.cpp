#include "feeds/climate/Climate.h"
#include "feeds/climate/ClimateFeed.h"
#include "support/TestMain.h"
#include "ClimateHarness.h"
#include "support/TestMetaTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>


namespace {
const QDateTime kClimateNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

QJsonObject climateJson(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QDateTime climateAt(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
}
} // namespace

// The pure readers of the climate page: tado's zone state and budget, the overlay sent,
// Netatmo's stations and measures, and the schedule rules the feed keeps.
class ClimateReadingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heating_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<Climate::Heating>("expected");
        const QByteArray sensors = R"("sensorDataPoints":{"insideTemperature":{"celsius":20.4},"humidity":{"percentage":48.5}},)";
        {
            Climate::Heating h;
            h.on = true;
            h.target = 21;
            h.inside = 20.4;
            h.humidity = 48.5;
            h.power = 43;
            h.manual = true;
            h.manualEnds = climateAt("2026-03-14T12:15:00Z");
            h.nextAt = climateAt("2026-03-14T17:00:00.250Z");
            h.nextOn = true;
            h.nextTarget = 19;
            QTest::newRow("timer overlay, 42.5 rounds up, fraction read")
                << R"({"setting":{"power":"ON","temperature":{"celsius":21}},)" + sensors
                       + R"("activityDataPoints":{"heatingPower":{"percentage":42.5}},
                     "overlay":{"termination":{"typeSkillBasedApp":"TIMER","projectedExpiry":"2026-03-14T12:15:00Z"}},
                     "nextScheduleChange":{"start":"2026-03-14T17:00:00.250Z","setting":{"power":"ON","temperature":{"celsius":19}}}})"
                << h;
        }
        {
            Climate::Heating h;
            h.on = false;
            h.power = 42;
            h.manual = true;
            h.untilSchedule = true;
            h.nextAt = climateAt("2026-03-14T17:00:00Z");
            QTest::newRow("power off keeps no target, until the next block, next without setting")
                << QByteArray(R"({"setting":{"power":"OFF","temperature":{"celsius":21}},"activityDataPoints":{"heatingPower":{"percentage":42.4}},
                     "overlay":{"termination":{"typeSkillBasedApp":"NEXT_TIME_BLOCK"}},"nextScheduleChange":{"start":"2026-03-14T17:00:00Z"}})")
                << h;
        }
        {
            Climate::Heating h;
            h.on = true;
            h.target = 22;
            h.manual = true;
            QTest::newRow("manual without end drops the expiry")
                << QByteArray(R"({"setting":{"power":"ON","temperature":{"celsius":22}},
                     "overlay":{"termination":{"type":"MANUAL","expiry":"2026-03-14T13:00:00Z"}}})")
                << h;
        }
        {
            Climate::Heating h;
            h.manual = true;
            h.manualEnds = kClimateNow.addSecs(900);
            QTest::newRow("remaining seconds only") << QByteArray(R"({"setting":{},"overlay":{"termination":{"remainingTimeInSeconds":900}}})") << h;
        }
        {
            Climate::Heating h;
            h.manual = true;
            h.untilSchedule = true;
            QTest::newRow("tado mode") << QByteArray(R"({"setting":{},"overlay":{"termination":{"type":"TADO_MODE"}}})") << h;
        }
        {
            Climate::Heating h;
            h.manual = true;
            h.online = false;
            h.openWindow = true;
            h.away = true;
            QTest::newRow("overlay type alone, offline, window object, away")
                << QByteArray(R"({"setting":{},"overlayType":"MANUAL","link":{"state":"OFFLINE"},"openWindow":{"x":1},"tadoMode":"AWAY"})") << h;
        }
        {
            Climate::Heating h;
            QTest::newRow("no link is online, null window is shut, wrong types absent")
                << QByteArray(R"({"setting":{"power":"on"},"openWindow":null,"sensorDataPoints":{"insideTemperature":{"celsius":"20"}},
                     "activityDataPoints":{"heatingPower":{"percentage":1e300}},"overlay":[1]})")
                << h;
        }
    }
    void heating()
    {
        QFETCH(QByteArray, state);
        QFETCH(Climate::Heating, expected);
        const std::optional<Climate::Heating> read = Climate::heating(climateJson(state), kClimateNow);
        QVERIFY(read);
        QCOMPARE(read->on, expected.on);
        QCOMPARE(read->target, expected.target);
        QCOMPARE(read->power, expected.power);
        QCOMPARE(read->manualEnds, expected.manualEnds);
        QCOMPARE(read->nextAt, expected.nextAt);
        QCOMPARE(read->nextOn, expected.nextOn);
        QVERIFY(*read == expected);
    }

    void noSettingNoReading()
    {
        QCOMPARE(Climate::heating(climateJson(R"({"sensorDataPoints":{}})"), kClimateNow), std::nullopt);
        QCOMPARE(Climate::heating(climateJson(R"({"setting":"ON"})"), kClimateNow), std::nullopt);
    }

    void heatingZone()
    {
        const QJsonArray zones = QJsonDocument::fromJson(R"([{"type":"HOT_WATER","id":1},{"type":"HEATING","name":"Hall"},
            {"type":"HEATING","id":2.5},{"type":"HEATING","id":7},{"type":"HEATING","id":8,"name":"Attic"}])").array();
        QCOMPARE(Climate::heatingZone(zones), (std::pair<qint64, QString>(7, QStringLiteral("Heating"))));
        QCOMPARE(Climate::heatingZone(QJsonArray()), std::nullopt);
    }

    void rateLimit_data()
    {
        QTest::addColumn<OptionalText>("header");
        QTest::addColumn<std::optional<Climate::RateLimit>>("expected");
        using R = Climate::RateLimit;
        QTest::newRow("none") << std::optional<QString>() << std::optional<R>();
        QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<R>();
        QTest::newRow("semicolon") << std::optional<QString>("r=17; t=5400") << std::optional<R>(R{17, 5400});
        QTest::newRow("comma") << std::optional<QString>("r=17,t=5400") << std::optional<R>(R{17, 5400});
        QTest::newRow("no reset") << std::optional<QString>("\"policy\";r=17") << std::optional<R>(R{17, std::nullopt});
        QTest::newRow("only t") << std::optional<QString>("t=5400") << std::optional<R>();
        QTest::newRow("blanks around the part") << std::optional<QString>(" \tr=3\t ; t=+60 ") << std::optional<R>(R{3, 60});
        QTest::newRow("blanks around =") << std::optional<QString>(" r = 17") << std::optional<R>();
        QTest::newRow("abc clears") << std::optional<QString>("r=5;r=abc") << std::optional<R>();
        QTest::newRow("later wins") << std::optional<QString>("r=5;r=-2") << std::optional<R>(R{-2, std::nullopt});
        QTest::newRow("too large") << std::optional<QString>("r=99999999999999999999") << std::optional<R>();
        QTest::newRow("nothing after =") << std::optional<QString>("r=;t=4") << std::optional<R>();
    }
    void rateLimit()
    {
        QFETCH(OptionalText, header);
        QFETCH(std::optional<Climate::RateLimit>, expected);
        QCOMPARE(Climate::rateLimit(header), expected);
    }

    void overlayBody()
    {
        QCOMPARE(QJsonDocument(Climate::overlayBody(21, std::nullopt)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"setting":{"power":"ON","temperature":{"celsius":21},"type":"HEATING"},"termination":{"typeSkillBasedApp":"NEXT_TIME_BLOCK"}})"));
        QCOMPARE(QJsonDocument(Climate::overlayBody(20.5, 60)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"setting":{"power":"ON","temperature":{"celsius":20.5},"type":"HEATING"},"termination":{"durationInSeconds":3600,"typeSkillBasedApp":"TIMER"}})"));
        QCOMPARE(ClimateFeed::degrees(21), QStringLiteral("21°"));
        QCOMPARE(ClimateFeed::degrees(20.5), QStringLiteral("20.5°"));
    }

    void modules()
    {
        const QJsonObject answer = climateJson(R"({"body":{"devices":[
            {"_id":"70:ee","module_name":"  Netatmo  Living room\t","station_name":"Home","battery_percent":9,
             "dashboard_data":{"Temperature":20.4,"Humidity":48,"CO2":612.9,"Noise":1e300,"Pressure":1013.2,"temp_trend":"up","time_utc":1773489600,"battery_percent":50},
             "modules":[
                {"_id":"02:00","type":"NAModule1","module_name":"Netatmo","reachable":false,"battery_percent":80,
                 "dashboard_data":{"Temperature":7.9,"min_temp":3.1,"max_temp":9,"pressure_trend":"down"}},
                {"type":"NAModule4","module_name":"netatmo","dashboard_data":{"CO2":1e300}},
                {"_id":"06:00","type":"NAModule2","reachable":"yes","dashboard_data":{"WindStrength":12.7,"GustStrength":"x"}},
                {"_id":"05:00","type":"NAModule3","module_name":"Garden Netatmo","dashboard_data":{"sum_rain_1":0.2,"sum_rain_24":3}},
                {"_id":"09:00","type":"NAPlug"},
                {"_id":"10:00"}]},
            {"module_name":"Orphan","modules":[{"_id":"x","type":"NAModule1"}]},
            {"_id":"71:ee","module_name":" \t "}]}})");
        const QList<Climate::Module> read = Climate::modules(answer);
        QStringList names;
        for (const Climate::Module &m : read)
            names << Climate::kindName(m.kind) + QLatin1Char(':') + m.name;
        QCOMPARE(names, (QStringList{"indoor:Living room", "outdoor:Netatmo", "extra:netatmo", "wind:Wind", "rain:Garden Netatmo", "indoor:Indoor"}));
        const Climate::Module &indoor = read.at(0);
        QCOMPARE(indoor.id, QStringLiteral("70:ee"));
        QCOMPARE(indoor.co2, std::optional<qint64>(612));
        QCOMPARE(indoor.noise, std::nullopt); // 1e300 does not fit
        QCOMPARE(indoor.battery, std::optional<qint64>(9)); // the module's own, never the dashboard's
        QCOMPARE(indoor.time, QDateTime::fromSecsSinceEpoch(1773489600, Qt::UTC));
        QCOMPARE(indoor.trend, std::optional<QString>("up"));
        const Climate::Module &outdoor = read.at(1);
        QVERIFY(!outdoor.reachable);
        QCOMPARE(outdoor.trend, std::optional<QString>("down"));
        QCOMPARE(outdoor.station, QStringLiteral("70:ee"));
        QCOMPARE(read.at(2).id, QStringLiteral("70:ee")); // no "_id": the station's
        QCOMPARE(read.at(2).co2, std::nullopt);
        QVERIFY(read.at(3).reachable); // not a truth value: reachable
        QCOMPARE(read.at(3).wind, std::optional<qint64>(12));
        QCOMPARE(read.at(3).gust, std::nullopt);
        QCOMPARE(Climate::modules(climateJson(R"({"body":{"devices":[1]}})")), QList<Climate::Module>());
        QCOMPARE(Climate::modules(climateJson(R"({"body":[]})")), QList<Climate::Module>());
    }

    void roomName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefix any case") << "NETATMO  Kitchen" << "Kitchen";
        QTest::newRow("word alone") << "Netatmo" << "Netatmo";
        QTest::newRow("word and blanks") << "Netatmo  " << "Netatmo";
        QTest::newRow("word later") << "Kitchen Netatmo" << "Kitchen Netatmo";
        QTest::newRow("tab after the word") << "Netatmo\tKitchen" << "Netatmo\tKitchen";
        QTest::newRow("line break stays") << "Hall\n" << "Hall\n";
    }
    void roomName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Climate::roomName(name), expected);
    }

    void measure()
    {
        const QList<std::pair<QDateTime, double>> points =
            Climate::measure(climateJson(R"({"body":{"1800":[19.5],"600":[18],"abc":[1],"1200":["x"],"2400":[],"3000":7,"1e3":[20]}})"));
        QCOMPARE(points.size(), 3);
        QCOMPARE(points.at(0).first.toSecsSinceEpoch(), 600);
        QCOMPARE(points.at(1).second, 20.0);
        QCOMPARE(points.at(2).second, 19.5);
        QVERIFY(Climate::measure(climateJson(R"({"body":[]})")).isEmpty());
    }

    void co2Level()
    {
        QCOMPARE(Climate::co2Level(1000), QStringLiteral("good"));
        QCOMPARE(Climate::co2Level(1001), QStringLiteral("stuffy"));
        QCOMPARE(Climate::co2Level(1400), QStringLiteral("stuffy"));
        QCOMPARE(Climate::co2Level(1401), QStringLiteral("bad"));
    }

    // When the zone is read next: around a change tado makes itself, never sooner than ten
    // minutes, and later while the budget runs low.
    void nextTadoRead_data()
    {
        QTest::addColumn<std::optional<qint64>>("nextIn");     // seconds to the schedule's change
        QTest::addColumn<std::optional<qint64>>("timerEnds"); // seconds to a timed overlay's end
        QTest::addColumn<std::optional<qint64>>("callsLeft");
        QTest::addColumn<std::optional<qint64>>("resetIn");
        QTest::addColumn<qint64>("dueIn");
        const std::optional<qint64> none;
        QTest::newRow("nothing known") << none << none << none << none << qint64(1800);
        QTest::newRow("change in 5 minutes") << std::optional<qint64>(300) << none << none << none << qint64(600);
        QTest::newRow("change in 20 minutes") << std::optional<qint64>(1200) << none << none << none << qint64(1260);
        QTest::newRow("change in 45 minutes") << std::optional<qint64>(2700) << none << none << none << qint64(1800);
        QTest::newRow("change in the past") << std::optional<qint64>(-60) << none << none << none << qint64(1800);
        QTest::newRow("timer ends in 15 minutes") << std::optional<qint64>(2700) << std::optional<qint64>(900) << none << none << qint64(960);
        QTest::newRow("12 calls left") << std::optional<qint64>(300) << none << std::optional<qint64>(12) << none << qint64(3600);
        QTest::newRow("20 calls left") << std::optional<qint64>(300) << none << std::optional<qint64>(20) << none << qint64(600);
        QTest::newRow("3 left, reset in 5 h") << none << none << std::optional<qint64>(3) << std::optional<qint64>(18000) << qint64(18000);
        QTest::newRow("3 left, no reset") << none << none << std::optional<qint64>(3) << none << qint64(10800);
    }
    void nextTadoRead()
    {
        QFETCH(std::optional<qint64>, nextIn);
        QFETCH(std::optional<qint64>, timerEnds);
        QFETCH(std::optional<qint64>, callsLeft);
        QFETCH(std::optional<qint64>, resetIn);
        QFETCH(qint64, dueIn);
        Climate::Heating h;
        if (nextIn)
            h.nextAt = kClimateNow.addSecs(*nextIn);
        if (timerEnds) {
            h.manual = true;
            h.manualEnds = kClimateNow.addSecs(*timerEnds);
        }
        const OptionalTime reset = resetIn ? OptionalTime(kClimateNow.addSecs(*resetIn)) : std::nullopt;
        QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextTadoRead(h, callsLeft, reset, kClimateNow)), dueIn);
        // Until the schedule, a timed end does not count.
        h.untilSchedule = true;
        if (timerEnds && !callsLeft)
            QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextTadoRead(h, callsLeft, reset, kClimateNow)), qint64(1800));
    }

    void nextStationsRead()
    {
        QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextStationsRead(kClimateNow.addSecs(-100), kClimateNow)), qint64(530));
        QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextStationsRead(kClimateNow.addSecs(-800), kClimateNow)), qint64(300));
        QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextStationsRead(std::nullopt, kClimateNow)), qint64(630));
        QCOMPARE(kClimateNow.secsTo(ClimateFeed::nextStationsRead(kClimateNow.addSecs(3600), kClimateNow)), qint64(900));
    }

    // Seeded, mutated answers through the pure readers: nothing crashes and what comes out
    // stays within what the card can carry.
    void fuzzedAnswers()
    {
        const QList<QByteArray> seeds{
            R"({"setting":{"power":"ON","temperature":{"celsius":21}},"overlay":{"termination":{"typeSkillBasedApp":"TIMER","projectedExpiry":"2026-03-14T12:15:00.5Z","remainingTimeInSeconds":9e99}},"activityDataPoints":{"heatingPower":{"percentage":-9e18}},"nextScheduleChange":{"start":"x","setting":{"power":"ON"}}})",
            R"({"body":{"devices":[{"_id":"a","dashboard_data":{"CO2":-9.3e18,"Noise":9.3e18,"time_utc":1e300},"modules":[{"type":"NAModule2","dashboard_data":{"WindStrength":-1e20}}]}]}})",
            R"({"body":{"1":[1],"-5":[2],"1e400":[3],"9999999999999999999999":[4]}})"};
        QRandomGenerator random(44);
        const QByteArray alphabet = "{}[]\":,0123456789.eE-+ abcdefnrtul";
        for (int round = 0; round < 3000; ++round) {
            QByteArray text = seeds.at(round % seeds.size());
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = int(random.bounded(text.size()));
                text[at] = alphabet.at(int(random.bounded(alphabet.size())));
            }
            const QJsonObject object = climateJson(text);
            if (const std::optional<Climate::Heating> h = Climate::heating(object, kClimateNow))
                QVERIFY(!h->target || std::isfinite(*h->target));
            for (const Climate::Module &m : Climate::modules(object))
                QVERIFY(!m.name.isEmpty());
            const auto points = Climate::measure(object);
            for (qsizetype i = 1; i < points.size(); ++i)
                QVERIFY(points.at(i - 1).first <= points.at(i).first);
            Climate::rateLimit(QString::fromLatin1(text));
        }
    }
};

QUILLMOR_TEST(ClimateReadingTest)
#include "ClimateReadingTest.moc"
