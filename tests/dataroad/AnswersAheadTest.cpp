#include "DataRoadBench.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <chrono>
#include <future>

namespace {

// The feed of a page only this test adds: a page the test sets, counting how often it is made.
class CountedFeed : public Feed
{
public:
    explicit CountedFeed(const FeedContext &context) : Feed(context.pageId) {}
    void start() override {}
    void stop() override {}
    WakeSignal *wake() override { return nullptr; }
    void refreshNow() override {}
    QJsonObject snapshot() const override
    {
        ++snapshots;
        return page;
    }
    QJsonObject page{{QStringLiteral("wind"), 5}};
    mutable int snapshots = 0;
};

PageInfo countedPage()
{
    PageInfo page;
    page.id = QStringLiteral("kite");
    page.title = QStringLiteral("Kite");
    page.apk = QStringLiteral("QuillmorKite");
    page.served = true;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<CountedFeed>(context)); };
    return page;
}

QJsonObject bodyOf(const QByteArray &answer)
{
    return QJsonDocument::fromJson(Wire::body(answer)).object();
}

} // namespace

// Page answers are made on the main thread when their data changes, not when they are asked for.
class AnswersAheadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answeredWhileTheMainThreadIsBlocked_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("a page") << QByteArray("/chess/data.json");
        QTest::newRow("the glance") << QByteArray("/home/glance.json");
        QTest::newRow("the configuration") << QByteArray("/config.json");
    }
    void answeredWhileTheMainThreadIsBlocked()
    {
        DataRoadBench bench;
        bench.feed(QStringLiteral("chess")).page = {{QStringLiteral("games"), QJsonArray{1}}};
        bench.hub->startBarDataServer();
        QFETCH(QByteArray, path);
        const quint16 port = bench.port();
        std::future<std::pair<QByteArray, qint64>> asked = std::async(std::launch::async, [port, path] {
            QElapsedTimer clock;
            clock.start();
            QByteArray answer = Wire::exchange(port, Wire::head("GET " + path + " HTTP/1.1"));
            return std::make_pair(std::move(answer), clock.elapsed());
        });
        // The main thread takes no event for up to 2 s.
        QCOMPARE(asked.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        const auto [answer, elapsedMs] = asked.get();
        QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY2(elapsedMs < 100, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
        if (path == "/chess/data.json")
            QCOMPARE(bodyOf(answer).value(QLatin1String("games")).toArray(), QJsonArray{1});
    }

    void aChangeIsServedWithinASecond()
    {
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        RoadFeed &chess = bench.feed(QStringLiteral("chess"));
        QVERIFY(!bodyOf(RoadWire::get(bench.port(), "/chess/data.json")).contains(QLatin1String("games")));

        QElapsedTimer clock;
        clock.start();
        chess.page = {{QStringLiteral("games"), QJsonArray{1, 2}}};
        chess.line = Feed::HomeLine{QStringLiteral("Your move"), QStringLiteral("warn"), 1, {}};
        Q_EMIT chess.changed();
        QTRY_COMPARE_WITH_TIMEOUT(bodyOf(RoadWire::get(bench.port(), "/chess/data.json")).value(QLatin1String("games")).toArray().size(), 2, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(bodyOf(RoadWire::get(bench.port(), "/home/glance.json"))[QLatin1String("apps")][QLatin1String("chess")][QLatin1String("line")].toString(),
                                  QStringLiteral("Your move"), 1000);
        QVERIFY(clock.elapsed() < 1000);
    }

    void aPageThatNeverChangesIsMadeOnce()
    {
        PageCatalogue::ScopedPage added(countedPage());
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        const auto &kite = *static_cast<CountedFeed *>(bench.hub->feed(QStringLiteral("kite")));
        const int made = kite.snapshots;
        QCOMPARE(made, 1);
        for (int i = 0; i < 20; ++i) {
            const QByteArray answer = RoadWire::get(bench.port(), i % 2 ? "/kite/data.json" : "/home/glance.json");
            QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        }
        QCOMPARE(kite.snapshots, made);
        QCOMPARE(bench.hub->lastHit().keys().size(), 2); // each fetch still counts
    }

    // The glance written ahead in pieces reads as the hub's glance written whole, with the
    // monitor line where the request adds it.
    void glanceInPieces_data()
    {
        QTest::addColumn<QByteArray>("glance");
        QTest::newRow("no lines") << QByteArray(R"({"apps":{},"order":["a","b"],"at":1})");
        QTest::newRow("lines before the monitor") << QByteArray(R"({"apps":{"chess":{"line":"x"},"jira":{"line":"y","tone":"warn"}},"order":[],"at":1})");
        QTest::newRow("lines after it") << QByteArray(R"({"apps":{"walk":{"line":"x","badge":2},"weather":{"line":"Clear","temp":"3°"}},"order":["a"],"at":1})");
        QTest::newRow("both, with escapes")
            << QByteArray("{\"apps\":{\"a\\\"b\":{\"line\":\"q\\\"\\\\\"},\"tasks\":{\"line\":\"3 open\"}},\"order\":[\"z\"],\"at\":1}");
        QTest::newRow("a monitor line of its own") << QByteArray(R"({"apps":{"monitor":{"line":"old"}},"order":[],"at":1})");
    }
    void glanceInPieces()
    {
        QFETCH(QByteArray, glance);
        const QJsonObject object = QJsonDocument::fromJson(glance).object();
        QVERIFY(!object.isEmpty());
        const PageAnswers::Glance pieces = PageAnswers::Glance::of(object);
        QJsonObject at = object;
        at.insert(QStringLiteral("at"), 1234567);
        const MonitorServer::Response whole = MonitorServer::Response::json(at);
        QCOMPARE(pieces.body(42, 1234567), BarPages::withMonitorLine(whole, 42)->body);
        QJsonObject withoutMonitor = at;
        QJsonObject apps = at.value(QLatin1String("apps")).toObject();
        apps.remove(QStringLiteral("monitor"));
        withoutMonitor.insert(QStringLiteral("apps"), apps);
        QCOMPARE(pieces.body(std::nullopt, 1234567), MonitorServer::Response::json(withoutMonitor).body);
    }
};

QUILLMOR_TEST(AnswersAheadTest)
#include "AnswersAheadTest.moc"
