#include "DataRoadBench.h"
#include "server/LocalIP.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

namespace {
QJsonObject bodyObject(const QByteArray &answer)
{
    return QJsonDocument::fromJson(Wire::body(answer)).object();
}

// A /proc tree with one CPU line: `busy` of `total` ticks so far, and 16 GiB of memory.
void writeProc(const QString &root, quint64 busy, quint64 total)
{
    const quint64 idle = total - busy;
    Fixture::tree(root, {{QStringLiteral("stat"), "cpu  " + QByteArray::number(busy) + " 0 0 " + QByteArray::number(idle) + " 0 0 0 0 0 0\n"},
                         {QStringLiteral("meminfo"), "MemTotal:       16777216 kB\nMemAvailable:    4194304 kB\n"},
                         {QStringLiteral("net/dev"), "Inter-|   Receive\n face |bytes\n"}});
}
} // namespace

class RoutesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routeTable_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("hit"); // the page whose fetch is recorded, if any

        QTest::newRow("config") << QByteArray("/config.json") << QByteArray("200 OK") << QString();
        QTest::newRow("config, doubled slashes") << QByteArray("//config.json/") << QByteArray("200 OK") << QString();
        QTest::newRow("config in capitals") << QByteArray("/Config.json") << QByteArray("404 Not Found") << QString();
        QTest::newRow("config with more") << QByteArray("/config.json/extra") << QByteArray("404 Not Found") << QString();
        QTest::newRow("glance") << QByteArray("/home/glance.json") << QByteArray("200 OK") << "home";
        QTest::newRow("home is no page") << QByteArray("/home/data.json") << QByteArray("404 Not Found") << QString();
        QTest::newRow("monitor is no page") << QByteArray("/monitor/data.json") << QByteArray("404 Not Found") << QString();
        QTest::newRow("a feed's page") << QByteArray("//chess//data.json") << QByteArray("200 OK") << "chess";
        QTest::newRow("a feed's other file") << QByteArray("/chess/art.jpg") << QByteArray("404 Not Found") << QString();
        QTest::newRow("three pieces") << QByteArray("/chess/data.json/x") << QByteArray("404 Not Found") << QString();
        QTest::newRow("a page without its feed") << QByteArray("/books/data.json") << QByteArray("404 Not Found") << "books";
        QTest::newRow("a bar-side page") << QByteArray("/crypto/data.json") << QByteArray("404 Not Found") << QString();
        QTest::newRow("tasks before a read") << QByteArray("/tasks/data.json") << QByteArray("200 OK") << "tasks";
        QTest::newRow("claude, not wanted") << QByteArray("/claude/data.json") << QByteArray("503 Service Unavailable") << "claude";
        QTest::newRow("no art yet") << QByteArray("/music/art.jpg") << QByteArray("404 Not Found") << QString();
    }
    void routeTable()
    {
        DataRoadBench bench(DataRoadBench::somePages(), {}, {QStringLiteral("books")});
        bench.hub->startBarDataServer();
        QFETCH(QByteArray, path);
        const QByteArray answer = RoadWire::get(bench.port(), path);
        QFETCH(QByteArray, status);
        QCOMPARE(Wire::statusLine(answer), "HTTP/1.1 " + status);
        QFETCH(QString, hit);
        const QStringList hits = bench.hub->lastHit().keys();
        QCOMPARE(hits, hit.isEmpty() ? QStringList() : QStringList{hit});
    }

    void feedPageIsItsSnapshot()
    {
        DataRoadBench bench;
        bench.feed(QStringLiteral("chess")).page = {{QStringLiteral("games"), QJsonArray{1, 2}}};
        bench.feed(QStringLiteral("haven")).page = {{QStringLiteral("places"), QJsonArray()}};
        bench.hub->startBarDataServer();
        QCOMPARE(bodyObject(RoadWire::get(bench.port(), "/chess/data.json")).value(QLatin1String("games")).toArray().size(), 2);
        // The keys decide hasKey, the settings the clock and units.
        bench.settings->setClock24h(false);
        bench.settings->setUnits(AppSettings::Units::imperial);
        QCOMPARE(bodyObject(RoadWire::get(bench.port(), "/haven/data.json")).value(QLatin1String("hasKey")), QJsonValue(false));
        bench.hub->setSecret(QStringLiteral("aisstream"), QStringLiteral("ais-key"));
        QCOMPARE(bodyObject(RoadWire::get(bench.port(), "/haven/data.json")).value(QLatin1String("hasKey")), QJsonValue(true));
    }

    void hubPagesWaitForTheirLoop()
    {
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        // Not wanted before this fetch: 503, but the fetch counts and wakes the loops,
        // and the Claude loop rebuilds the page.
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/claude/data.json")), QByteArray("HTTP/1.1 503 Service Unavailable"));
        QVERIFY(bench.hub->wanted(QStringLiteral("claude")));
        QTRY_COMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/claude/data.json")), QByteArray("HTTP/1.1 200 OK"));
        // Music goes by the Claude loop's rebuild, but is wanted only by its own fetch.
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/data.json")), QByteArray("HTTP/1.1 503 Service Unavailable"));
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/data.json")), QByteArray("HTTP/1.1 200 OK"));
        // A rebuild older than 600 s no longer counts.
        BarPagesTestAccess::rebuiltAgo(*bench.hub, QStringLiteral("music"), 600);
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/data.json")), QByteArray("HTTP/1.1 503 Service Unavailable"));
        BarPagesTestAccess::rebuiltAgo(*bench.hub, QStringLiteral("music"), 599);
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/data.json")), QByteArray("HTTP/1.1 200 OK"));
    }

    void artAndHead()
    {
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        BarPagesTestAccess::setArt(*bench.hub, MusicFeed::Art{QStringLiteral("k"), QByteArray()});
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/art.jpg")), QByteArray("HTTP/1.1 404 Not Found"));
        BarPagesTestAccess::setArt(*bench.hub, MusicFeed::Art{QStringLiteral("k"), QByteArrayLiteral("\xff\xd8jpeg")});
        const QByteArray art = RoadWire::get(bench.port(), "/music/art.jpg");
        QCOMPARE(Wire::statusLine(art), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(art.contains("Content-Type: image/jpeg\r\n"));
        QCOMPARE(Wire::body(art), QByteArrayLiteral("\xff\xd8jpeg"));
        QVERIFY(bench.hub->lastHit().isEmpty()); // art is no page fetch

        // HEAD takes the route of GET: the fetch counts; the length is the body's.
        const QByteArray head = RoadWire::get(bench.port(), "/chess/data.json", "HEAD");
        const QByteArray get = RoadWire::get(bench.port(), "/chess/data.json");
        QVERIFY(Wire::body(head).isEmpty());
        QVERIFY(head.contains("Content-Length: " + QByteArray::number(Wire::body(get).size()) + "\r\n"));
        QCOMPARE(bench.hub->lastHit().keys(), QStringList{QStringLiteral("chess")});
    }

    void configNeverCarriesTheMacSection()
    {
        DataRoadBench bench;
        bench.selectBar(QStringLiteral("SN1"), QStringLiteral("127.0.0.1"));
        bench.hub->startBarDataServer();
        const QJsonObject document = bench.hub->configDocument(*bench.settings, std::nullopt);
        bench.hub->setBarConfig(document);
        const QJsonObject pushed = bench.hub->withMacSection(document);
        QCOMPARE(pushed.value(QLatin1String("mac")).toObject().value(QLatin1String("base")).toString(),
                 QStringLiteral("http://127.0.0.1:%1").arg(bench.port()));
        QCOMPARE(pushed.value(QLatin1String("mac")).toObject().value(QLatin1String("key")).toString(), bench.store.barKey(QStringLiteral("SN1")));
        const QJsonObject served = bodyObject(RoadWire::get(bench.port(), "/config.json"));
        QCOMPARE(served, document);
        QVERIFY(!served.contains(QLatin1String("mac")));
    }

    void figures()
    {
        QTemporaryDir proc;
        writeProc(proc.path(), 100, 1000);
        DataRoadBench bench;
        BarPages::Road road = bench.hub->road();
        road.procRoot = proc.path();
        road.sysRoot = proc.path();
        road.figuresSharedFor = {}; // every request here stands for one a second or more apart
        road.diskUsedPercent = [] { return 42; };
        bench.hub->setRoad(road);
        bench.hub->startBarDataServer(); // the baseline: 100 of 1000

        writeProc(proc.path(), 150, 1100); // 50 of 100 since
        const QJsonObject first = bodyObject(RoadWire::get(bench.port(), "/monitor/stats.json"));
        QCOMPARE(first.keys(), (QStringList{"cpu", "disk", "down", "host", "mem", "memTotalGB", "memUsedGB", "t", "up"}));
        for (const char *integer : {"cpu", "mem", "down", "up", "disk", "t"})
            QVERIFY2(first.value(QLatin1String(integer)).isDouble(), integer);
        QCOMPARE(first.value(QLatin1String("cpu")).toInteger(), 50);
        QCOMPARE(first.value(QLatin1String("mem")).toInteger(), 75);
        QCOMPARE(first.value(QLatin1String("memTotalGB")).toDouble(), 16.0);
        QCOMPARE(first.value(QLatin1String("memUsedGB")).toDouble(), 12.0);
        QCOMPARE(first.value(QLatin1String("disk")).toInteger(), 42);
        QVERIFY(first.value(QLatin1String("host")).isString() && !first.value(QLatin1String("host")).toString().isEmpty());

        // The next request measures only since the first.
        writeProc(proc.path(), 160, 1200); // 10 of 100
        QCOMPARE(bodyObject(RoadWire::get(bench.port(), "/monitor/stats.json")).value(QLatin1String("cpu")).toInteger(), 10);
        // The glance's line samples the same sampler.
        writeProc(proc.path(), 190, 1300); // 30 of 100
        const QJsonObject glance = bodyObject(RoadWire::get(bench.port(), "/home/glance.json"));
        QCOMPARE(glance.value(QLatin1String("apps")).toObject().value(QLatin1String("monitor")).toObject(),
                 (QJsonObject{{QStringLiteral("line"), QStringLiteral("CPU 30%")}}));
        QCOMPARE(glance.value(QLatin1String("order")).toArray().size(), 30);
    }

    void monitorLine_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answered");
        QTest::newRow("apps kept") << QByteArray(R"({"apps":{"jira":{"line":"x"}},"at":1})")
                                   << QByteArray(R"({"apps":{"jira":{"line":"x"},"monitor":{"line":"CPU 7%"}},"at":1})");
        QTest::newRow("apps missing") << QByteArray(R"({"at":1})") << QByteArray(R"({"apps":{"monitor":{"line":"CPU 7%"}},"at":1})");
        QTest::newRow("apps not an object") << QByteArray(R"({"apps":[1],"at":1})")
                                            << QByteArray(R"({"apps":{"monitor":{"line":"CPU 7%"}},"at":1})");
        QTest::newRow("not an object") << QByteArray("[1]") << QByteArray("[1]");
        QTest::newRow("not JSON") << QByteArray("{") << QByteArray("{");
    }
    void monitorLine()
    {
        QFETCH(QByteArray, body);
        const auto answer = BarPages::withMonitorLine(MonitorServer::Response{QStringLiteral("200 OK"), QStringLiteral("application/json"), body}, 7);
        QFETCH(QByteArray, answered);
        QCOMPARE(answer->body, answered);
        QCOMPARE(BarPages::withMonitorLine(std::nullopt, 7), std::nullopt);
    }

    void hubGone()
    {
        DataRoadBench bench;
        bench.hub->startBarDataServer();
        bench.hub.reset();
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/monitor/stats.json")), QByteArray("HTTP/1.1 200 OK"));
        for (const QByteArray path : {"/home/glance.json", "/config.json", "/chess/data.json", "/music/art.jpg"})
            QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), path)), QByteArray("HTTP/1.1 404 Not Found"));
        QCOMPARE(Wire::statusLine(RoadWire::get(bench.port(), "/music/cmd/play", "POST", {"X-Quillmor: action"})),
                 QByteArray("HTTP/1.1 404 Not Found"));
    }

    void portInUse()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        DataRoadBench bench;
        BarPages::Road road = bench.hub->road();
        road.port = other.serverPort();
        bench.hub->setRoad(road);
        bench.hub->startBarDataServer();
        QVERIFY(bench.hub->barDataError());
        QVERIFY(bench.hub->barDataError()->startsWith(QStringLiteral("monitor server: ")));
        QCOMPARE(bench.said, QStringList{QStringLiteral("The bar apps' data could not be served: ") + *bench.hub->barDataError()});
        QCOMPARE(bench.hub->barDataURL(), std::nullopt);
    }

    void loopFollowsTheSelection()
    {
        ScopedTimeScale fast(0.01); // the 5-second pass every 50 ms
        QUdpSocket beacons;
        QVERIFY(beacons.bind(QHostAddress(QHostAddress::LocalHost), 0));
        DataRoadBench bench;
        BarPages::Road road = bench.hub->road();
        road.beacon = MonitorBeacon(beacons.localPort(), QHostAddress(QHostAddress::LocalHost));
        bench.hub->setRoad(road);
        bench.selectBar(QStringLiteral("SN1"), QStringLiteral("127.0.0.1"));
        bench.hub->startBarDataServer();
        QCOMPARE(bench.hub->barDataError(), std::nullopt);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(bench.port());
        QTRY_COMPARE(bench.hub->barDataURL(), std::optional<QString>(base));

        QList<QJsonObject> received;
        const auto beaconKeyedWith = [&](const QString &key) {
            while (beacons.hasPendingDatagrams()) {
                QByteArray datagram(int(beacons.pendingDatagramSize()), '\0');
                beacons.readDatagram(datagram.data(), datagram.size());
                received.append(QJsonDocument::fromJson(datagram).object());
            }
            return std::any_of(received.cbegin(), received.cend(), [&](const QJsonObject &beacon) {
                const std::optional<QString> expected = MonitorBeacon::signature(base, beacon.value(QLatin1String("ts")).toInteger(), key);
                return expected && beacon.value(QLatin1String("sig")).toString() == *expected;
            });
        };
        QTRY_VERIFY(beaconKeyedWith(bench.store.barKey(QStringLiteral("SN1"))));
        // Another bar: its key within a pass.
        bench.selectBar(QStringLiteral("SN2"), QStringLiteral("127.0.0.1"));
        QTRY_VERIFY(beaconKeyedWith(bench.store.barKey(QStringLiteral("SN2"))));
        // No bar: the address is the one toward the private range, if this machine has one.
        bench.bar.reset();
        bench.barAddress.reset();
        const std::optional<QString> local = LocalIP::address(QStringLiteral("192.168.255.255"));
        QTRY_COMPARE(bench.hub->barDataURL(),
                     local ? std::optional<QString>(QStringLiteral("http://%1:%2").arg(*local).arg(bench.port())) : std::nullopt);
    }
};

QUILLMOR_TEST(RoutesTest)
#include "RoutesTest.moc"
