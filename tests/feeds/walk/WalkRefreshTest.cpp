#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/walk/WalkFeed.h"
#include "feeds/walk/WalkRain.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kPath = QStringLiteral("/v1/forecast");

QByteArray forecast(const QByteArray &times, const QByteArray &amounts, const QByteArray &current = R"({"temperature_2m":7.4,"weather_code":61})")
{
    return R"({"minutely_15":{"time":)" + times + R"(,"precipitation":)" + amounts + R"(},"current":)" + current + "}";
}

// A walk feed over the stub, its place and rule settable.
struct RefreshHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::optional<FeedContext::Place> place = FeedContext::Place{52.12345, -4.3, QStringLiteral("Somewhere")};
    bool wanted = true;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder.path());
    QList<std::pair<QDateTime, QDateTime>> busyAsked;
    std::unique_ptr<WalkFeed> feed;

    explicit RefreshHarness(QTimeZone zone = QTimeZone::utc())
    {
        FeedContext context;
        context.pageId = QStringLiteral("walk");
        context.pageWanted = [this] { return wanted; };
        context.settings = [this] { return settings.get(); };
        context.place = [this]() -> QCoro::Task<std::optional<FeedContext::Place>> { co_return place; };
        WalkFeed::Seams seams;
        seams.folder = folder.path();
        seams.forecastBase = stub.url(QString());
        seams.zone = zone;
        seams.authorization = [] { return CalAuth::authorized; };
        seams.busy = [this](QDateTime from, QDateTime to, QStringList) -> QCoro::Task<QList<Walks::Span>> {
            busyAsked.append({from, to});
            co_return QList<Walks::Span>{};
        };
        feed = std::make_unique<WalkFeed>(context, seams);
    }
    void pass() { TestTask::finish(feed->refresh()); }
};
} // namespace

// The walk feed's pass: the forecast request, what its answers leave, when it asks again,
// the calendar window and the loop's waits.
class WalkRefreshTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestIsExact()
    {
        FakeClock clock;
        RefreshHarness h;
        h.stub.route(kPath, LoopbackHttpStub::json(forecast("[1773480000,1773480900]", "[0.0,0.4]")));
        h.pass();
        QCOMPARE(h.stub.requests(kPath), 1);
        const LoopbackHttpStub::Request &sent = h.stub.received().last();
        QCOMPARE(sent.target, QByteArray("/v1/forecast?latitude=52.1230&longitude=-4.3000&minutely_15=precipitation&past_minutely_15=2"
                                         "&forecast_minutely_15=48&current=temperature_2m,weather_code&timeformat=unixtime&temperature_unit=celsius"));
        QCOMPARE(sent.header("User-Agent"), QByteArray("Quillmor (+https://github.com/tavelmoor/quillmor)"));
        QCOMPARE(h.feed->rain().size(), 2);
        QCOMPARE(h.feed->rain().at(1).amount, 0.4);
        QCOMPARE(h.feed->temperature(), 7.4);
        QCOMPARE(h.feed->weatherCode(), 61);
        QCOMPARE(h.feed->rainAt(), clock.now());
        QCOMPARE(h.feed->updatedAt(), clock.now());
        QVERIFY(!h.feed->lastError());
    }

    void coordinates_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("sent");
        QTest::newRow("rounded to 100 m") << 52.12345 << "52.1230";
        QTest::newRow("tenths keep four places") << 52.1 << "52.1000";
        QTest::newRow("minus stays") << -4.3 << "-4.3000";
        QTest::newRow("up to the next") << 4.0006 << "4.0010";
        QTest::newRow("tiny negative is zero") << -0.0004 << "0.0000";
    }
    void coordinates()
    {
        QFETCH(double, degrees);
        QFETCH(QString, sent);
        QCOMPARE(WalkRain::coordinate(degrees), sent);
    }

    void answers_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("slotCount"); // when taken
        QTest::addColumn<QString>("temperature"); // "none" or the number
        QTest::addColumn<QString>("code");
        using Stub = LoopbackHttpStub;
        QTest::newRow("500") << Stub::json("{}", 500) << false << 0 << "" << "";
        QTest::newRow("HTML") << Stub::Answer{200, "text/html", "<html>busy</html>"} << false << 0 << "" << "";
        QTest::newRow("a bare list") << Stub::json("[]") << false << 0 << "" << "";
        QTest::newRow("nulls are dry, null current parts are none")
            << Stub::json(forecast("[1773480000,null,1773481800]", "[null,0.2]", R"({"temperature_2m":null,"weather_code":null})")) << true << 2
            << "none" << "none";
        QTest::newRow("short precipitation") << Stub::json(forecast("[1773480000,1773480900,1773481800]", "[0.1]")) << true << 1 << "7.4" << "61";
        QTest::newRow("short times") << Stub::json(forecast("[1773480000]", "[0.1,0.2,0.3]")) << true << 1 << "7.4" << "61";
        QTest::newRow("1e308 as a time and a code")
            << Stub::json(forecast("[1e308,1773480000]", "[1e308,0.5]", R"({"temperature_2m":1e308,"weather_code":1e308})")) << true << 1
            << "1e+308" << "none";
        QTest::newRow("fractional code is cut") << Stub::json(forecast("[]", "[]", R"({"weather_code":61.9})")) << true << 0 << "none" << "61";
        QTest::newRow("no parts at all") << Stub::json("{}") << true << 0 << "none" << "none";
        QTest::newRow("2 MiB") << Stub::json("{\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}") << false << 0 << "" << "";
    }
    void answers()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(bool, taken);
        QFETCH(int, slotCount);
        QFETCH(QString, temperature);
        QFETCH(QString, code);
        FakeClock clock;
        RefreshHarness h;
        // A first good answer: a failure must leave it standing.
        h.stub.queue(kPath, LoopbackHttpStub::json(forecast("[1773480000,1773480900,1773481800]", "[0,0,0]")));
        h.stub.route(kPath, answer);
        h.pass();
        QCOMPARE(h.feed->rain().size(), 3);
        clock.advance(901);
        h.pass();
        QCOMPARE(h.stub.requests(kPath), 2);
        QCOMPARE(h.feed->updatedAt(), clock.now());
        if (!taken) {
            QCOMPARE(h.feed->lastError(), WalkRain::notAnswered);
            QCOMPARE(h.feed->rain().size(), 3);
            QCOMPARE(h.feed->rainAt(), clock.now().addSecs(-901));
            return;
        }
        QVERIFY(!h.feed->lastError());
        QCOMPARE(h.feed->rain().size(), slotCount);
        QCOMPARE(h.feed->temperature() ? QString::number(*h.feed->temperature()) : QStringLiteral("none"), temperature);
        QCOMPARE(h.feed->weatherCode() ? QString::number(*h.feed->weatherCode()) : QStringLiteral("none"), code);
        QCOMPARE(h.feed->rainAt(), clock.now());
    }

    void atMost500Slots()
    {
        FakeClock clock;
        RefreshHarness h;
        QByteArray times = "[";
        QByteArray amounts = "[";
        for (int i = 0; i < 600; ++i) {
            times += (i ? "," : "") + QByteArray::number(1773480000 + i * 900);
            amounts += i ? ",0.1" : "0.1";
        }
        h.stub.route(kPath, LoopbackHttpStub::json(forecast(times + "]", amounts + "]")));
        h.pass();
        QCOMPARE(h.feed->rain().size(), WalkRain::maxSlots);
    }

    void heldAnswerTimesOut()
    {
        ScopedTimeScale fast(0.01); // 15 s become 150 ms
        RefreshHarness h;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}");
        held.hold = true;
        h.stub.route(kPath, held);
        h.pass();
        QCOMPARE(h.feed->lastError(), WalkRain::notAnswered);
        QVERIFY(!h.feed->rainAt());
        QVERIFY(h.feed->updatedAt());
    }

    void freshness()
    {
        FakeClock clock;
        RefreshHarness h;
        h.stub.route(kPath, LoopbackHttpStub::json(forecast("[]", "[]")));
        h.pass();
        clock.advance(900);
        h.pass();
        QCOMPARE(h.stub.requests(kPath), 1);
        clock.advance(1);
        h.pass();
        QCOMPARE(h.stub.requests(kPath), 2);
    }

    void noPlaceAndWeatherOff()
    {
        FakeClock clock;
        RefreshHarness h;
        h.stub.route(kPath, LoopbackHttpStub::json(forecast("[1773480000]", "[0.3]")));
        h.pass();
        QCOMPARE(h.feed->rain().size(), 1);

        h.place.reset();
        clock.advance(901);
        h.pass();
        QCOMPARE(h.feed->lastError(), WalkRain::noPlace);
        QCOMPARE(h.feed->rain().size(), 1); // kept
        QCOMPARE(h.stub.requests(kPath), 1);

        // Weather off empties the rain and its stamps, and leaves the sentence.
        h.settings->setWalkWeather(false);
        h.pass();
        QVERIFY(h.feed->rain().isEmpty());
        QVERIFY(!h.feed->temperature() && !h.feed->weatherCode() && !h.feed->rainAt());
        QCOMPARE(h.feed->lastError(), WalkRain::noPlace);
        QCOMPARE(h.stub.requests(kPath), 1);
    }

    void forgottenWalk_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("ended");
        QTest::newRow("10800 s: still out") << 10800 << false;
        QTest::newRow("10801 s: ended at its start plus the length") << 10801 << true;
    }
    void forgottenWalk()
    {
        QFETCH(int, after);
        QFETCH(bool, ended);
        FakeClock clock;
        RefreshHarness h;
        h.place.reset();
        const QDateTime start = clock.now();
        h.feed->startWalk();
        clock.advance(after);
        h.pass();
        QCOMPARE(!h.feed->log().walking, ended);
        if (ended)
            QCOMPARE(h.feed->lastWalk(), (WalkLog::Walk{start, start.addSecs(1800)}));
    }

    void calendarWindow_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to"); // 00:00 is the next midnight
        QTest::newRow("23:00: from the window's start to an hour ahead") << QTime(23, 0) << QTime(7, 0) << QTime(0, 0);
        QTest::newRow("06:30: from now to the window's end") << QTime(6, 30) << QTime(6, 30) << QTime(22, 0);
        QTest::newRow("21:30: the hour ahead passes the end") << QTime(21, 30) << QTime(7, 0) << QTime(22, 30);
    }
    void calendarWindow()
    {
        QFETCH(QTime, now);
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        const QTimeZone amsterdam("Europe/Amsterdam");
        const QDate day(2026, 3, 14);
        FakeClock clock(QDateTime(day, now, amsterdam));
        RefreshHarness h(amsterdam);
        h.place.reset();
        h.pass();
        QCOMPARE(h.busyAsked.size(), 1);
        QCOMPARE(h.busyAsked.first().first, QDateTime(day, from, amsterdam));
        QCOMPARE(h.busyAsked.first().second, to == QTime(0, 0) ? QDateTime(day.addDays(1), to, amsterdam) : QDateTime(day, to, amsterdam));
    }

    void loopWaitsForTheBar()
    {
        ScopedTimeScale scale(0.02); // 600 s idle become 12 s, 60 s wanted 1.2 s
        RefreshHarness h;
        h.place.reset();
        h.wanted = false;
        h.feed->start();
        QTRY_VERIFY(h.feed->passes() >= 1);
        QCOMPARE(h.feed->passes(), 1);
        QVERIFY(!h.feed->updatedAt()); // unwanted: no pass refreshes
        // A wake with the page still unwanted does not cut the wait short.
        h.feed->wake()->signal();
        QTest::qWait(300);
        QCOMPARE(h.feed->passes(), 1);
        // Wanted now: the next wake starts a pass at once.
        h.wanted = true;
        h.feed->wake()->signal();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt().has_value(), 8000);
        QVERIFY(h.busyAsked.size() >= 1);
        h.feed->stop();
    }
};

QUILLMOR_TEST(WalkRefreshTest)
#include "WalkRefreshTest.moc"
