#include "feeds/climate/ClimateFeed.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"
#include "ClimateHarness.h"

#include <QJsonArray>
#include <QLocale>
#include <QTest>


namespace {

QStringList requestedPaths(const ClimateHarness &h)
{
    // Both stubs' requests in the order they came, by arrival in each (Netatmo first in a pass).
    QStringList list;
    for (const LoopbackHttpStub::Request &request : h.netatmo.received())
        list << request.path();
    for (const LoopbackHttpStub::Request &request : h.tado.received())
        list << request.path();
    return list;
}
} // namespace

// The climate feed's loop, its card and glance line, and the bar's actions.
class ClimateLoopTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A twentieth: the 20-s request time-out keeps a second for a busy machine.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    // Unwanted or unconnected: no request, 600 s waits; a poke alone starts no pass, a
    // changed answer does.
    void idleAndWanted()
    {
        ClimateHarness h;
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(feed.lastWait(), ClimateFeed::idleWait);
        h.storeTado(3600);
        ClimateFeed &connected = h.make();
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        h.wanted = false;
        connected.start();
        QTRY_COMPARE(connected.lastWait(), ClimateFeed::idleWait);
        connected.wake()->signal();
        QTest::qWait(50);
        QCOMPARE(h.tado.totalRequests(), 0);
        h.wanted = true;
        connected.wake()->signal();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), 1);
        // Read now, due in 30 minutes: the wait is cut to 600 s (the idle wait was as long:
        // the read must be in first, or the restart below would cut it off).
        QTRY_VERIFY(connected.heatingAt());
        QTRY_COMPARE(connected.lastWait(), ClimateFeed::longestWait);
        connected.start(); // a second start leaves one loop
        QTRY_COMPARE(connected.wake()->waiterCount(), 1);
        QCOMPARE(h.tado.requests(ClimatePaths::state), 1);
    }

    // One pass reads stations, chart and tado in that order; refreshNow 30 s after a zone
    // read reads Netatmo again but not the zone, 90 s after it reads both.
    void orderAndRefreshNow()
    {
        FakeClock clock;
        ClimateHarness h;
        h.storeTado(400000);
        h.storeNetatmo(400000);
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        h.netatmo.route(ClimatePaths::stations, LoopbackHttpStub::json(netatmoStations()));
        h.netatmo.route(ClimatePaths::measure, LoopbackHttpStub::json(R"({"body":{"1":[1],"2":[2]}})"));
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), 1);
        QCOMPARE(requestedPaths(h), (QStringList{ClimatePaths::stations, ClimatePaths::measure, ClimatePaths::measure, ClimatePaths::state}));
        QTRY_VERIFY(feed.lastWait() > 0);
        QVERIFY(qAbs(feed.lastWait() - 530) <= 2); // the station's next reading comes first
        clock.advance(30);
        feed.refreshNow();
        QTRY_COMPARE(h.netatmo.requests(ClimatePaths::stations), 2);
        QTRY_COMPARE(h.netatmo.requests(ClimatePaths::measure), 4);
        QTest::qWait(30);
        QCOMPARE(h.tado.requests(ClimatePaths::state), 1);
        clock.advance(60);
        feed.refreshNow();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), 2);
        QCOMPARE(h.netatmo.requests(ClimatePaths::stations), 3);
    }

    // After tado's daily limit the zone waits for the reset, and the loop's wait is measured
    // to it.
    void limitHoldsTheZone()
    {
        FakeClock clock;
        ClimateHarness h;
        h.storeTado(400000);
        LoopbackHttpStub::Answer limited = LoopbackHttpStub::json("{}", 429);
        limited.headers = {{"RateLimit", "r=0;t=18000"}};
        h.tado.route(ClimatePaths::state, limited);
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_VERIFY(feed.tadoError());
        QTRY_COMPARE(feed.lastWait(), ClimateFeed::longestWait);
        QVERIFY(feed.tadoRetryAt() > feed.tadoDue());
        // Past the next read's time but before the reset: still nothing.
        clock.advance(1900);
        feed.refreshNow();
        QTest::qWait(50);
        QCOMPARE(h.tado.requests(ClimatePaths::state), 1);
        QCOMPARE(feed.tadoError(), OptionalText("tado's daily limit is used up. Quillmor waits until it resets."));
        clock.advance(18000 - 1900);
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        feed.refreshNow();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), 2);
        QTRY_COMPARE(feed.tadoError(), std::nullopt);
    }

    // The card as JSON, for the cases the companion app draws.
    void card()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        ClimateHarness h;
        ClimateFeed &feed = h.make();
        QCOMPARE(feed.snapshot(), (QJsonObject{{"at", 1773489600},
                                               {"tado", QJsonObject{{"connected", false}}},
                                               {"netatmo", QJsonObject{{"connected", false}, {"hasClient", false}, {"modules", QJsonArray()}}}}));
        QCOMPARE(feed.homeLine(), std::nullopt);

        Climate::Heating heating;
        heating.on = true;
        heating.target = 21;
        heating.inside = 20;
        ClimateFeedTestAccess::setHeating(feed, heating);
        ClimateFeedTestAccess::setErrors(feed, OptionalText("tado's sentence"), OptionalText("the action's sentence"), OptionalText("Netatmo's"));
        QList<Climate::Module> modules = Climate::modules(QJsonDocument::fromJson(netatmoStations()).object());
        ClimateFeedTestAccess::setModules(feed, modules);
        ClimateFeedTestAccess::setChart(feed, {}, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
        const QJsonObject card = feed.snapshot();
        const QJsonObject tado = card.value("tado").toObject();
        QCOMPARE(tado.value("error").toString(), QStringLiteral("the action's sentence"));
        QCOMPARE(tado.value("readAt").toInteger(), qint64(1773489600));
        const QJsonObject zone = tado.value("heating").toObject();
        QCOMPARE(zone.size(), 14);
        QVERIFY(zone.value("humidity").isNull());
        QVERIFY(zone.value("power").isNull());
        QVERIFY(zone.value("ends").isNull());
        QCOMPARE(zone.value("target").toDouble(), 21.0);
        const QJsonObject netatmo = card.value("netatmo").toObject();
        QVERIFY(!netatmo.contains("chart")); // empty, though a start is known
        QCOMPARE(netatmo.value("error").toString(), QStringLiteral("Netatmo's"));
        const QJsonObject indoor = netatmo.value("modules").toArray().first().toObject();
        QCOMPARE(indoor.value("co2").toInteger(), qint64(1001));
        QCOMPARE(indoor.value("co2Level").toString(), QStringLiteral("stuffy"));
        QVERIFY(!indoor.contains("h"));
        QVERIFY(!indoor.contains("id"));
        ClimateFeedTestAccess::setErrors(feed, OptionalText("tado's sentence"), std::nullopt, std::nullopt);
        QCOMPARE(feed.snapshot().value("tado").toObject().value("error").toString(), QStringLiteral("tado's sentence"));
        ClimateFeedTestAccess::setChart(feed, {{"indoor", {1.5, 2}}}, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
        QCOMPARE(feed.snapshot().value("netatmo").toObject().value("chart").toObject(),
                 (QJsonObject{{"indoor", QJsonArray{1.5, 2}}, {"from", QJsonArray{1.5}}}));
    }

    void glance_data()
    {
        QTest::addColumn<std::optional<Climate::Heating>>("heating");
        QTest::addColumn<QByteArray>("stations");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        Climate::Heating timer;
        timer.on = true;
        timer.manual = true;
        timer.target = 21;
        timer.power = 0;
        timer.manualEnds = QDateTime(QDate(2026, 3, 14), QTime(18, 30), Qt::UTC);
        Climate::Heating untilSchedule = timer;
        untilSchedule.target = 20.5;
        untilSchedule.untilSchedule = true;
        Climate::Heating endless = timer;
        endless.manualEnds.reset();
        Climate::Heating off = timer;
        off.on = false;
        off.inside = 19.0;
        Climate::Heating working;
        working.on = true;
        working.power = 35;
        working.inside = 20.0;
        Climate::Heating idle = working;
        idle.power = 0;
        const QByteArray both = netatmoStations();
        const QByteArray outdoorOnly = R"({"body":{"devices":[{"_id":"a","modules":[{"_id":"b","type":"NAModule1","dashboard_data":{"Temperature":7.9}}]}]}})";
        const QByteArray firstIndoorBare = R"({"body":{"devices":[{"_id":"a"},{"_id":"c","dashboard_data":{"Temperature":25}}]}})";
        using H = std::optional<Climate::Heating>;
        QTest::newRow("timer") << H(timer) << both << "Heating to 21° until 18:30" << "live";
        QTest::newRow("until the schedule") << H(untilSchedule) << both << "Heating to 20.5° until the schedule" << "live";
        QTest::newRow("no end") << H(endless) << QByteArray() << "Heating to 21°" << "live";
        QTest::newRow("power off overlay") << H(off) << QByteArray() << "19.0° inside" << "";
        QTest::newRow("station readings") << H() << both << "20.4° inside · 7.9° outside" << "";
        QTest::newRow("outdoor only") << H() << outdoorOnly << "7.9° outside" << "";
        QTest::newRow("bare first indoor uses tado") << H(working) << firstIndoorBare << "20.0° inside" << "live";
        QTest::newRow("power 0") << H(idle) << QByteArray() << "20.0° inside" << "";
    }
    void glance()
    {
        QFETCH(std::optional<Climate::Heating>, heating);
        QFETCH(QByteArray, stations);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        ClimateHarness h;
        ClimateFeed &feed = h.make();
        ClimateFeedTestAccess::setHeating(feed, heating);
        ClimateFeedTestAccess::setModules(feed, Climate::modules(QJsonDocument::fromJson(stations).object()));
        const std::optional<Feed::HomeLine> glance = feed.homeLine();
        QLocale::setDefault(previous);
        QVERIFY(glance);
        QCOMPARE(glance->line, line);
        QCOMPARE(glance->tone, std::optional<QString>(tone));
    }

    // The bar's actions: pending while the call is held, their own sentence first, and a
    // read soon after "schedule".
    void barActions()
    {
        FakeClock clock;
        WireLogCapture log;
        ClimateHarness h;
        h.storeTado(400000);
        h.tado.route(ClimatePaths::state, LoopbackHttpStub::json(tadoState()));
        LoopbackHttpStub::Answer stored = LoopbackHttpStub::json(R"({"termination":{"typeSkillBasedApp":"TIMER"}})");
        stored.hold = true;
        h.tado.route(ClimatePaths::overlay, stored);
        ClimateFeed &feed = h.make();
        feed.start();
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), 1);
        QTRY_VERIFY(feed.heatingAt());
        const std::optional<MonitorServer::Response> answer = feed.act(Feed::Action{{"heat", "21.5", "60"}});
        QVERIFY(answer);
        QCOMPARE(answer->body, QByteArray("{\"ok\":true}"));
        QVERIFY(!feed.act(Feed::Action{{"heat", "21.3", "60"}}));
        QTRY_COMPARE(feed.snapshot().value("tado").toObject().value("pending").toString(), QStringLiteral("21.5°"));
        QTRY_COMPARE(h.tado.requests(ClimatePaths::overlay), 1);
        const auto put = *std::find_if(h.tado.received().begin(), h.tado.received().end(),
                                       [](const LoopbackHttpStub::Request &r) { return r.path() == ClimatePaths::overlay; });
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.body, QByteArray(R"({"setting":{"power":"ON","temperature":{"celsius":21.5},"type":"HEATING"},"termination":{"durationInSeconds":3600,"typeSkillBasedApp":"TIMER"}})"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        h.tado.release(ClimatePaths::overlay);
        QTRY_COMPARE(feed.pending(), std::nullopt);
        QVERIFY(feed.heating()->manual);
        QVERIFY(qAbs(Timing::now().secsTo(*feed.heating()->manualEnds) - 3600) <= 2);
        QVERIFY(log.lines("--").contains(QStringLiteral("tado: heating set to 21.5 °C from the bar")));

        // A refused action shows its own sentence before tado's.
        h.tado.route(ClimatePaths::overlay, LoopbackHttpStub::json("{}", 500));
        ClimateFeedTestAccess::setErrors(feed, OptionalText("tado's sentence"), std::nullopt, std::nullopt);
        feed.act(Feed::Action{{"schedule"}});
        QTRY_COMPARE(feed.actionError(), OptionalText("tado answered 500. Quillmor tries again later."));
        QCOMPARE(feed.snapshot().value("tado").toObject().value("error").toString(), QStringLiteral("tado answered 500. Quillmor tries again later."));

        // Back to the schedule: the zone is read again about 15 s later.
        h.tado.route(ClimatePaths::overlay, LoopbackHttpStub::Answer{204, "application/json", QByteArray(), false, {}});
        const int reads = h.tado.requests(ClimatePaths::state);
        QElapsedTimer took;
        took.start();
        const int removals = h.tado.requests(ClimatePaths::overlay);
        feed.act(Feed::Action{{"schedule"}});
        QTRY_COMPARE(h.tado.requests(ClimatePaths::overlay), removals + 1);
        QTRY_VERIFY(!feed.pending());
        clock.advance(15);
        QTRY_COMPARE(h.tado.requests(ClimatePaths::state), reads + 1);
        QVERIFY2(took.elapsed() >= Timing::msecs(10), qPrintable(QString::number(took.elapsed()))); // 15 s scaled, less a little
        QCOMPARE(feed.actionError(), std::nullopt);
        QVERIFY(log.lines("--").contains(QStringLiteral("tado: back to the schedule from the bar")));
        // No token or code in any line.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("a1")) && !line.contains(QLatin1String("r1")), qPrintable(line));
    }

    void withoutSignInActionsDoNothing()
    {
        ClimateHarness h;
        ClimateFeed &feed = h.make();
        QVERIFY(TestTask::finish(feed.heat(21, std::nullopt)).done);
        QVERIFY(TestTask::finish(feed.backToSchedule()).done);
        QCOMPARE(feed.pending(), std::nullopt);
        QCOMPARE(feed.actionError(), std::nullopt);
        QCOMPARE(h.tado.totalRequests(), 0);
    }

    // A stored token set that does not decode counts as none and stays as stored.
    void undecodableTokens()
    {
        ClimateHarness h;
        h.store.saveSecret(QStringLiteral("{\"access\":1}"), ClimateFeed::tadoTokensName, false);
        ClimateFeed &feed = h.make();
        QVERIFY(!feed.tadoConnected());
        QCOMPARE(feed.homeName(), std::nullopt);
        QCOMPARE(h.store.loadSecret(ClimateFeed::tadoTokensName), std::optional<QString>("{\"access\":1}"));
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ClimateLoopTest)
#include "ClimateLoopTest.moc"
