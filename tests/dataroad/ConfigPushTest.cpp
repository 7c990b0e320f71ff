#include "DataRoadBench.h"
#include "feeds/news/NewsFeed.h"
#include "feeds/weather/WeatherArea.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"
#include "support/FakeAdb.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
const QString kBar = QStringLiteral("127.0.0.1");
const QString kShell = QStringLiteral("-s 127.0.0.1:5555 shell");

// A bench whose bar is at 127.0.0.1 behind a fake adb that completes every broadcast.
struct PushBench : DataRoadBench {
    FakeAdb adb;
    PushBench()
        : DataRoadBench(QStringList())
    {
        selectBar(QStringLiteral("SN1"), kBar);
        adb.healthyBar(kBar);
        adb.print(kShell, "Broadcasting: Intent\nBroadcast completed: result=0\n");
        BarPages::Road road = hub->road();
        road.findAdb = [this] { return std::optional<QString>(adb.path()); };
        hub->setRoad(road);
    }
    QList<FakeAdb::Call> shells() const
    {
        QList<FakeAdb::Call> out;
        for (const FakeAdb::Call &call : adb.calls()) {
            if (call.arguments.contains(QStringLiteral("shell")))
                out.append(call);
        }
        return out;
    }
};
} // namespace

Q_DECLARE_METATYPE(std::optional<WeatherArea::Place>)

class ConfigPushTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void document()
    {
        DataRoadBench bench;
        bench.settings->setFlightsRadiusKm(0);
        bench.settings->setCryptoCurrency(QStringLiteral("USD"));
        bench.settings->setUnits(AppSettings::Units::imperial);
        bench.settings->setNewsSource(QStringLiteral("nu"));
        const QJsonObject document = bench.hub->configDocument(*bench.settings, WeatherArea::Place{52.37654, -4.0006, QStringLiteral("Here")});
        QCOMPARE(document["v"].toInteger(), 2);
        QCOMPARE(document["units"].toObject(), (QJsonObject{{"metric", false}, {"clock24h", true}}));
        const QJsonObject apps = document["apps"].toObject();
        QCOMPARE(apps.keys(), (QStringList{"crypto", "earth", "flights", "news", "sky", "status", "teletekst", "tide", "verse", "weather"}));
        QCOMPARE(apps["flights"]["radiusKm"].toInteger(), 1);
        QCOMPARE(apps["crypto"]["currency"].toString(), QStringLiteral("usd"));
        QCOMPARE(apps["news"]["source"].toString(), QStringLiteral("nu"));
        QCOMPARE(apps["tide"]["stations"].toArray().size(), 3);
        QCOMPARE(apps["teletekst"]["interval"].toInteger(), 20);
        QCOMPARE(apps["earth"].toObject(), (QJsonObject{{"minMag", 2.5}, {"center", "home"}}));
        QCOMPARE(apps["status"]["services"].toArray().size(), 12);
        QCOMPARE(apps["weather"].toObject(), QJsonObject());
        QCOMPARE(document["location"].toObject(), (QJsonObject{{"lat", 52.377}, {"lon", -4.001}, {"place", "Here"}}));
        QVERIFY(!document.contains(QLatin1String("mac")));

        // A place that is not a number is left out rather than spoiling the document.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QJsonObject withoutPlace = bench.hub->configDocument(*bench.settings, WeatherArea::Place{nan, 4.0, QStringLiteral("Nowhere")});
        QVERIFY(!withoutPlace.contains(QLatin1String("location")));
        QVERIFY(!Json::compact(withoutPlace).isEmpty());
        QVERIFY(!bench.hub->configDocument(*bench.settings, std::nullopt).contains(QLatin1String("location")));
    }

    void newsSources()
    {
        QStringList ids;
        for (const NewsFeed::Source &source : NewsFeed::sources())
            ids.append(source.id + QLatin1Char('=') + source.name);
        QCOMPARE(ids, (QStringList{"cnn=CNN", "bbc=BBC World", "nyt=New York Times", "guardian=The Guardian", "nos=NOS", "nu=NU.nl"}));
    }

    void macSectionNeedsBarAddressAndRoute()
    {
        DataRoadBench bench;
        const QJsonObject document{{QStringLiteral("v"), 2}};
        QCOMPARE(bench.hub->withMacSection(document), document); // no bar
        bench.selectBar(QStringLiteral("SN1"), kBar);
        bench.barAddress.reset();
        QCOMPARE(bench.hub->withMacSection(document), document); // no address
        bench.barAddress = QStringLiteral("bar.local");
        QCOMPARE(bench.hub->withMacSection(document), document); // not a numeric address
        bench.barAddress = kBar;
        const QJsonObject mac = bench.hub->withMacSection(document)["mac"].toObject();
        QCOMPARE(mac["base"].toString(), QStringLiteral("http://127.0.0.1:7432")); // the server is not listening
        QCOMPARE(mac["key"].toString().size(), 64);
    }

    void receivers()
    {
        const QStringList receivers = BarPages::configReceivers();
        QCOMPARE(receivers.size(), 31);
        QCOMPARE(receivers.first(), QStringLiteral("nl.tavelmoor.quillmor.home"));
        QCOMPARE(receivers.at(1), QStringLiteral("nl.tavelmoor.quillmor.actions"));
        QCOMPARE(receivers.last(), QStringLiteral("nl.tavelmoor.quillmor.weather"));
        QVERIFY(receivers.contains(QStringLiteral("nl.tavelmoor.quillmor.monitor")));
        QStringList rest = receivers.mid(1);
        std::sort(rest.begin(), rest.end());
        QCOMPARE(rest, receivers.mid(1));
    }

    void pushKeepsTheKeyOffCommandLines()
    {
        PushBench bench;
        const QByteArray bytes = R"({"mac":{"key":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},"v":2})";
        QCOMPARE(TestTask::finish(bench.hub->pushConfig(bytes)).value, std::optional<bool>(true));
        const QList<FakeAdb::Call> shells = bench.shells();
        QCOMPARE(shells.size(), 6); // 5 × 6 + 1
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        const QStringList receivers = BarPages::configReceivers();
        for (qsizetype i = 0; i < shells.size(); ++i) {
            QCOMPARE(shells.at(i).arguments, (QStringList{"-s", "127.0.0.1:5555", "shell"}));
            QStringList commands;
            for (const QString &package : receivers.mid(i * 6, 6))
                commands.append(QStringLiteral("am broadcast -f 32 -a nl.tavelmoor.quillmor.CONFIG -p %1 --es config64 %2").arg(package, base64));
            QCOMPARE(QString::fromUtf8(shells.at(i).input), commands.join(QStringLiteral("; ")) + QStringLiteral("\nexit\n"));
        }
        for (const FakeAdb::Call &call : bench.adb.calls()) {
            const QString argv = call.arguments.join(QLatin1Char(' '));
            QVERIFY2(!argv.contains(QLatin1String("0123456789abcdef")) && !argv.contains(base64.left(16)), qPrintable(argv));
        }
    }

    void oneFailingGroupFailsThePush()
    {
        PushBench bench;
        bench.adb.clearRules();
        bench.adb.healthyBar(kBar);
        bench.adb.sequence(kShell, {"Broadcast completed", "Broadcast completed", "Error: timed out", "Broadcast completed"});
        QCOMPARE(TestTask::finish(bench.hub->pushConfig("{}")).value, std::optional<bool>(false));
        QCOMPARE(bench.shells().size(), 6); // the rest still went out
    }

    void pushNeedsToolBarAndConnection()
    {
        PushBench bench;
        BarPages::Road road = bench.hub->road();
        road.findAdb = [] { return std::optional<QString>(); };
        bench.hub->setRoad(road);
        QCOMPARE(TestTask::finish(bench.hub->pushConfig("{}")).value, std::optional<bool>(false));
        road.findAdb = [&] { return std::optional<QString>(bench.adb.path()); };
        bench.hub->setRoad(road);
        bench.bar.reset();
        QCOMPARE(TestTask::finish(bench.hub->pushConfig("{}")).value, std::optional<bool>(false));
        bench.selectBar(QStringLiteral("SN1"), kBar);
        bench.adb.clearRules(); // connect answers nothing
        QCOMPARE(TestTask::finish(bench.hub->pushConfig("{}")).value, std::optional<bool>(false));
        QVERIFY(bench.shells().isEmpty());
    }

    void loopPushesWhenItShould()
    {
        FakeClock clock(FakeClock::Boot::followed); // passes come from wake-ups; ages go by this clock
        ScopedTimeScale fast(0.1); // the second's settle after a wake-up: 100 ms
        PushBench bench;
        bench.hub->start();
        // The first pass always pushes.
        QTRY_COMPARE(bench.shells().size(), 6);
        QTRY_VERIFY(bench.hub->pushedConfig());
        const QJsonObject served = bench.hub->barConfig();
        QVERIFY(!served.isEmpty() && !served.contains(QLatin1String("mac")));
        QVERIFY(QJsonDocument::fromJson(*bench.hub->pushedConfig()).object().contains(QLatin1String("mac")));
        bench.adb.clearCalls();
        // A wake-up reaches only a loop that waits: let it get there first.
        const auto waiting = [&] { return bench.hub->configWake().waiterCount() == 1; };

        // Unchanged, 299 s after the push: nothing.
        clock.advance(299);
        QTRY_VERIFY(waiting());
        bench.hub->configWake().signal();
        QVERIFY(!waiting());
        QTRY_VERIFY(waiting()); // the settle and the pass are over
        QVERIFY(bench.shells().isEmpty());
        // Unchanged, but more than 1800 s after the last attempt: again.
        clock.advance(1502);
        QTRY_VERIFY(waiting());
        bench.hub->configWake().signal();
        QTRY_COMPARE(bench.shells().size(), 6);
        bench.adb.clearCalls();

        // A change of a setting reaches the bar about a second later.
        QTRY_VERIFY(waiting());
        bench.settings->setNewsSource(QStringLiteral("bbc"));
        QTRY_COMPARE(bench.shells().size(), 6);
        QTRY_VERIFY(bench.hub->pushedConfig() && bench.hub->pushedConfig()->contains("\"source\":\"bbc\""));
        bench.adb.clearCalls();

        // Another bar: the document goes again with that bar's key.
        QTRY_VERIFY(waiting());
        bench.selectBar(QStringLiteral("SN2"), kBar);
        Q_EMIT bench.announcements.selectionChanged();
        QTRY_COMPARE(bench.shells().size(), 6);
        const QString key = bench.store.barKey(QStringLiteral("SN2"));
        QTRY_VERIFY(bench.hub->pushedConfig() && bench.hub->pushedConfig()->contains(key.toUtf8()));
        bench.hub->stop();
    }

    // The 1800 seconds since the last attempt count the time the computer slept.
    void repeatCountsSuspendedTime()
    {
        FakeClock clock(FakeClock::Boot::followed);
        ScopedTimeScale fast(0.1);
        PushBench bench;
        bench.hub->start();
        QTRY_COMPARE(bench.shells().size(), 6);
        QTRY_VERIFY(bench.hub->pushedConfig());
        bench.adb.clearCalls();
        clock.suspend(1801);
        QTRY_COMPARE(bench.hub->configWake().waiterCount(), 1);
        bench.hub->configWake().signal();
        QTRY_COMPARE(bench.shells().size(), 6);
        bench.hub->stop();
    }

    // After a wake-up the loop lets edits settle for one whole second: a second edit within
    // it does not cut it short.
    void settlingSecondIsWhole()
    {
        ScopedTimeScale fast(0.3); // the settle: 300 ms
        PushBench bench;
        bench.hub->start();
        QTRY_COMPARE(bench.shells().size(), 6);
        QTRY_VERIFY(bench.hub->pushedConfig());
        bench.adb.clearCalls();
        QTRY_COMPARE(bench.hub->configWake().waiterCount(), 1);
        QElapsedTimer since;
        since.start();
        bench.settings->setNewsSource(QStringLiteral("bbc"));
        QTest::qWait(Timing::msecs(0.1));
        bench.settings->setNewsSource(QStringLiteral("nos"));
        QTRY_VERIFY(!bench.adb.calls().isEmpty());
        const qint64 waited = since.elapsed();
        QVERIFY2(waited >= Timing::msecs(0.8), qPrintable(QString::number(waited)));
        QTRY_VERIFY(bench.hub->pushedConfig() && bench.hub->pushedConfig()->contains("\"source\":\"nos\""));
        bench.hub->stop();
    }

    void failedPushIsRetried()
    {
        FakeClock clock;
        ScopedTimeScale fast(0.1);
        PushBench bench;
        bench.adb.clearRules();
        bench.adb.healthyBar(kBar);
        bench.adb.print(kShell, "Error\n");
        bench.hub->start();
        QTRY_COMPARE(bench.shells().size(), 6);
        QVERIFY(!bench.hub->pushedConfig());
        QTRY_VERIFY(bench.hub->pushedAt());
        bench.adb.clearCalls();
        QTRY_COMPARE(bench.hub->configWake().waiterCount(), 1);
        bench.hub->configWake().signal(); // the next pass, with nothing changed
        QTRY_COMPARE(bench.shells().size(), 6);
        bench.hub->stop();
    }
};

QUILLMOR_TEST(ConfigPushTest)
#include "ConfigPushTest.moc"
