#include "ConnectionHarness.h"
#include "foundation/Timing.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTest>

#include <atomic>

namespace {
const char kConnectionTrace[] = "traceroute to 1.1.1.1 (1.1.1.1), 8 hops max, 60 byte packets\n"
                      " 1  192.168.1.1  0.4 ms\n 2  *\n 3  100.64.0.1  6.1 ms\n 4  198.51.100.9  8.0 ms\n";

// The monotonic clock stands still but for advance(): the sites' times are what the test
// says, however long a loaded machine takes to answer on loopback.
class ManualMonotonic
{
public:
    ManualMonotonic()
    {
        Timing::setMonotonicClock([this] { return m_ms.load(); });
    }
    ~ManualMonotonic() { Timing::setMonotonicClock({}); }
    void advanceMs(qint64 ms) { m_ms += ms; }

private:
    std::atomic<qint64> m_ms{1'000'000};
};

QStringList connectionKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}
} // namespace

// The Connection feed's steps against fake tools and the loopback stub, time scaled.
class ConnectionFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.02); }
    void cleanup() { m_scale.reset(); }

    void oneStep()
    {
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.2); // the sites' 5-s time-out: 1 s
        const ManualMonotonic frozen;
        ConnectionHarness h;
        h.tools.print(QStringLiteral("traceroute"), QStringLiteral("*"), kConnectionTrace);
        h.tools.clearRules(QStringLiteral("ping"));
        h.tools.print(QStringLiteral("ping"), QStringLiteral("* 1.1.1.1"), connectionPingOutput(9, "1.0/4.0/9.0/1.0"));
        h.tools.print(QStringLiteral("ping"), QStringLiteral("* 9.9.9.9"), connectionPingOutput(10, "1.0/30.0/40.0/2.0"));
        h.tools.print(QStringLiteral("ping"), QStringLiteral("*"), connectionPingOutput(10, "1.0/2.0/3.0/0.5"));
        h.seams.sites[3].url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpStub::closedPort()));
        h.sites.route(QStringLiteral("/Zoom"), LoopbackHttpStub::Answer{503, "text/html", {}, false, {}});

        h.make();
        QCOMPARE(connectionKeys(h.feed->snapshot()), (QStringList{"at", "warming"}));
        QCOMPARE(h.feed->homeLine(), std::nullopt);
        h.feed->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt(), 10000);
        h.feed->stop();

        const QList<QStringList> traces = h.tools.calls(QStringLiteral("traceroute"));
        QCOMPARE(traces, (QList<QStringList>{{"-n", "-m", "8", "-q", "1", "-w", "1", "1.1.1.1"}}));
        QCOMPARE(h.feed->ispIP(), std::optional<QString>("198.51.100.9"));
        QVERIFY(h.tools.calls(QStringLiteral("ping")).contains(QStringList{"-q", "-n", "-c", "10", "-i", "0.2", "-w", "4", "192.168.1.1"}));
        QCOMPARE(h.pinged(), (QStringList{"1.1.1.1", "192.168.1.1", "198.51.100.9", "9.9.9.9"}));
        // The resolver without loss wins over the faster one that lost a reply.
        QCOMPARE(h.feed->internet()->avg, std::optional(30.0));

        QCOMPARE(h.feed->services().size(), 5);
        QStringList names;
        for (const Connection::Service &service : h.feed->services())
            names.append(service.name);
        QCOMPARE(names, (QStringList{"Microsoft 365", "Zoom", "Google", "GitHub", "Apple"}));
        QVERIFY(h.feed->services().at(1).ms); // an error status still has a time
        QCOMPARE(h.feed->services().at(3).ms, std::nullopt);
        QCOMPARE(h.sites.received().first().method, QByteArray("HEAD"));

        const QJsonObject card = h.feed->snapshot();
        QCOMPARE(connectionKeys(card), (QStringList{"at", "gateway", "history", "internet", "isp", "levels", "routerLogin", "services", "verdict", "wired"}));
        QCOMPARE(card.value("wired").toBool(), true);
        QCOMPARE(card.value("levels").toObject().value("wifi").toString(), QStringLiteral("ok"));
        QCOMPARE(card.value("levels").toObject().value("services").toString(), QStringLiteral("bad"));
        QCOMPARE(card.value("services").toArray().at(3).toObject().value("ms"), QJsonValue(QJsonValue::Null));
        QCOMPARE(card.value("history").toObject().value("gw").toArray(), QJsonArray{2.0});
        QCOMPARE(card.value("verdict").toObject().value("headline").toString(), QStringLiteral("GitHub is slow"));
        QCOMPARE(h.feed->homeLine()->tone, std::optional<QString>("warn"));
        QCOMPARE(card.value("routerLogin").toBool(), false);
    }

    // Answers that come in out of order still give five entries in list order, each timed
    // from its own request.
    void servicesInOrder()
    {
        m_scale.reset(); // the held answers keep the sites' whole 5-s deadline
        ManualMonotonic clock;
        ConnectionHarness h;
        h.quiet();
        LoopbackHttpStub::Answer held{200, "text/html", {}, true, {}};
        h.sites.route(QStringLiteral("/Microsoft365"), held);
        h.sites.route(QStringLiteral("/Zoom"), held);
        h.seams.sites[3].url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpStub::closedPort()));
        h.make().start();
        for (const char *site : {"/Microsoft365", "/Zoom", "/Google", "/Apple"})
            QTRY_COMPARE(h.sites.requests(QLatin1String(site)), 1);
        QTest::qWait(1000); // the answers not held are taken in before the clock moves
        clock.advanceMs(700);
        h.sites.release(QStringLiteral("/Zoom"));
        QTest::qWait(1000); // Zoom's answer is taken in before the clock moves on
        clock.advanceMs(900);
        h.sites.release(QStringLiteral("/Microsoft365"));
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt(), 10000);
        const QList<Connection::Service> &services = h.feed->services();
        QCOMPARE(services.size(), 5);
        QCOMPARE(services.at(0).name, QStringLiteral("Microsoft 365"));
        QCOMPARE(services.at(0).level(), Connection::Level::bad);
        QCOMPARE(services.at(0).ms, std::optional(1600.0));
        QCOMPARE(services.at(1).ms, std::optional(700.0));
        QCOMPARE(services.at(1).level(), Connection::Level::warn);
        QCOMPARE(services.at(2).level(), Connection::Level::ok);
        QCOMPARE(services.at(3).ms, std::nullopt);
        QCOMPARE(services.at(4).name, QStringLiteral("Apple"));
    }

    void resolverChoice_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<std::optional<double>>("avg"); // of the choice
        QTest::addColumn<bool>("present");
        QTest::newRow("full tie keeps the first") << connectionPingOutput(10, "1/5/9/1") << connectionPingOutput(10, "2/5/8/3")
                                                  << std::optional(5.0) << true;
        QTest::newRow("lower average at equal loss") << connectionPingOutput(10, "1/8/9/1") << connectionPingOutput(10, "2/5/8/3")
                                                     << std::optional(5.0) << true;
        QTest::newRow("no summary from the first") << QByteArray("ping: connect: Network is unreachable\n")
                                                   << connectionPingOutput(10, "2/7/8/3") << std::optional(7.0) << true;
        QTest::newRow("both lose everything: the first") << connectionPingOutput(0, nullptr) << connectionPingOutput(0, nullptr)
                                                         << std::optional<double>() << true;
        QTest::newRow("neither answers") << QByteArray() << QByteArray() << std::optional<double>() << false;
    }
    void resolverChoice()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(std::optional<double>, avg);
        QFETCH(bool, present);
        ConnectionHarness h;
        h.tools.route(QByteArray()); // no gateway: only the resolvers
        h.tools.clearRules(QStringLiteral("ping"));
        h.tools.print(QStringLiteral("ping"), QStringLiteral("* 1.1.1.1"), first);
        h.tools.print(QStringLiteral("ping"), QStringLiteral("* 9.9.9.9"), second);
        h.firstStep();
        QCOMPARE(h.feed->internet().has_value(), present);
        if (present)
            QCOMPARE(h.feed->internet()->avg, avg);
        QCOMPARE(h.feed->history().last().net, avg);
    }

    // Without a default route neither the gateway is pinged nor a traceroute run; an address
    // that is not an address never reaches ping.
    void whatIsNeverRun()
    {
        ConnectionHarness h;
        h.tools.route(FakeNetTools::defaultRoute(QStringLiteral("eth0"), QStringLiteral("0.0.0.0")));
        h.seams.targets = {QStringLiteral("1.2.3.4 x"), QStringLiteral("9.9.9.9")};
        h.firstStep();
        QCOMPARE(h.feed->gatewayIP(), std::nullopt);
        QCOMPARE(h.feed->iface(), QStringLiteral("eth0"));
        QVERIFY(h.tools.calls(QStringLiteral("traceroute")).isEmpty());
        QCOMPARE(h.pinged(), QStringList{"9.9.9.9"});

        ConnectionHarness g;
        g.tools.print(QStringLiteral("traceroute"), QStringLiteral("*"), " 1  192.168.1.1  1 ms\n 2  g::1  3 ms\n");
        g.firstStep();
        QCOMPARE(g.feed->ispIP(), std::optional<QString>("g::1"));
        QCOMPARE(g.pinged(), (QStringList{"1.1.1.1", "192.168.1.1", "9.9.9.9"}));
    }

    // The lowest metric's default route wins.
    void routeMetric()
    {
        ConnectionHarness h;
        h.tools.route(FakeNetTools::defaultRoute(QStringLiteral("wlan0"), QStringLiteral("10.0.0.1"), 600)
                      + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                      + FakeNetTools::defaultRoute(QStringLiteral("eth0"), QStringLiteral("192.168.50.1"), 100));
        h.seams.targets = {QStringLiteral("-"), QStringLiteral("-")};
        h.firstStep();
        QCOMPARE(h.feed->gatewayIP(), std::optional<QString>("192.168.50.1"));
        QCOMPARE(h.feed->iface(), QStringLiteral("eth0"));
    }

    void traceOncePerHalfHour()
    {
        FakeClock clock;
        ConnectionHarness h;
        h.seams.targets = {QStringLiteral("-"), QStringLiteral("-")};
        h.tools.print(QStringLiteral("traceroute"), QStringLiteral("*"), kConnectionTrace);
        h.firstStep();
        QCOMPARE(h.tools.calls(QStringLiteral("traceroute")).size(), 1);
        clock.advance(1790);
        const OptionalTime before = h.feed->updatedAt();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt() != before, 10000);
        QCOMPARE(h.tools.calls(QStringLiteral("traceroute")).size(), 1);
        clock.advance(11);
        h.tools.clearRules(QStringLiteral("traceroute")); // a failed traceroute clears the hop
        QTRY_COMPARE_WITH_TIMEOUT(h.tools.calls(QStringLiteral("traceroute")).size(), 2, 10000);
        QTRY_COMPARE(h.feed->ispIP(), std::nullopt);
    }

    void historyKeepsSixty()
    {
        m_scale.reset();
        ScopedTimeScale fast(0.001); // 61 steps of 10 ms
        ConnectionHarness h;
        h.tools.route(QByteArray());
        h.seams.targets = {QStringLiteral("not an address"), QStringLiteral("x")}; // nothing runs
        h.make().start();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->history().size() == 60, 10000);
        const OptionalTime sixtieth = h.feed->updatedAt();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt() != sixtieth, 10000);
        QCOMPARE(h.feed->history().size(), 60);
        QVERIFY(h.tools.calls(QStringLiteral("ping")).isEmpty());
    }

    void unwantedRunsNothing()
    {
        ConnectionHarness h;
        h.wanted = false;
        h.make().start();
        QTest::qWait(50);
        QVERIFY(h.tools.calls(QStringLiteral("ping")).isEmpty());
        QCOMPARE(h.sites.totalRequests(), 0);
        QCOMPARE(h.feed->updatedAt(), std::nullopt);
        h.wanted = true;
        h.feed->wake()->signal();
        QTRY_VERIFY_WITH_TIMEOUT(h.feed->updatedAt(), 10000);
    }

    // A hung ping is stopped at its time-out and the step ends; a grandchild holding the
    // pipe does not hold the step; output that is not UTF-8 counts as none.
    void stubbornTools()
    {
        ScopedWorkScale quick(0.3); // ping's 10 s are 3 s: time for the other fake pings to start
        ConnectionHarness h;
        h.tools.clearRules(QStringLiteral("ping"));
        h.tools.hang(QStringLiteral("ping"), QStringLiteral("* 192.168.1.1"));
        h.tools.print(QStringLiteral("ping"), QStringLiteral("* 1.1.1.1"), "\xff\xfe" + connectionPingOutput(10, "1/2/3/4"));
        h.tools.grandchild(QStringLiteral("ping"), QStringLiteral("* 9.9.9.9"), connectionPingOutput(10, "1/6/9/1"));
        h.firstStep();
        QCOMPARE(h.feed->gateway(), std::nullopt);
        QCOMPARE(h.feed->internet()->avg, std::optional(6.0));
    }

    void wifi_data()
    {
        QTest::addColumn<QString>("state"); // "up", "down", "soft", "hard", "wired"
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QByteArray>("survey");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QString>("figures"); // rssi/noise/rate channel band, or empty
        const QByteArray link5 = "Connected to 04:42:1a:00:00:01 (on wlan0)\n\tSSID: home\n\tfreq: 5180\n\tsignal: -61 dBm\n"
                                 "\trx bitrate: 433.3 MBit/s VHT-MCS 9 80MHz short GI VHT-NSS 1\n\ttx bitrate: 390.0 MBit/s VHT-MCS 8 80MHz\n";
        const QByteArray survey = "Survey data from wlan0\n\tfrequency:\t\t\t5170 MHz\n\tnoise:\t\t\t\t-80 dBm\n"
                                  "Survey data from wlan0\n\tfrequency:\t\t\t5180 MHz [in use]\n\tnoise:\t\t\t\t-91 dBm\n"
                                  "\tchannel active time:\t\t100 ms\n";
        QTest::newRow("wired") << "wired" << link5 << survey << true << QString();
        QTest::newRow("down") << "down" << link5 << survey << true << QString();
        QTest::newRow("rfkill soft") << "soft" << link5 << survey << true << QString();
        QTest::newRow("rfkill hard") << "hard" << link5 << survey << true << QString();
        QTest::newRow("not connected") << "up" << QByteArray("Not connected.\n") << survey << false << QString();
        QTest::newRow("5 GHz, noise in use") << "up" << link5 << survey << false << "-61/-91/390 36 5 GHz";
        QTest::newRow("2.4 GHz, no noise") << "up" << QByteArray("Connected to x\n\tfreq: 2412.0\n\tsignal: -70 dBm\n\ttx bitrate: 72.2 MBit/s\n")
                                           << QByteArray("Survey data from wlan0\n\tfrequency:\t2412 MHz [in use]\n") << false
                                           << "-70/-95/72.2 1 2.4 GHz";
        QTest::newRow("6 GHz, no survey") << "up" << QByteArray("Connected to x\n\tfreq: 6115\n\tsignal: -55 dBm\n\ttx bitrate: 1200.9 MBit/s\n")
                                          << QByteArray() << false << "-55/-95/1200.9 33 6 GHz";
    }
    void wifi()
    {
        QFETCH(QString, state);
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, survey);
        QFETCH(bool, wired);
        QFETCH(QString, figures);
        ConnectionHarness h;
        h.quiet(QStringLiteral("wlan0"));
        if (state == u"wired")
            h.tools.wiredInterface(QStringLiteral("wlan0"));
        else
            h.tools.wireless(QStringLiteral("wlan0"), state != u"down", state == u"soft", state == u"hard");
        h.tools.print(QStringLiteral("iw"), QStringLiteral("dev wlan0 link"), link);
        h.tools.print(QStringLiteral("iw"), QStringLiteral("dev wlan0 survey dump"), survey);
        h.firstStep();
        QCOMPARE(h.feed->wired(), wired);
        const std::optional<Connection::WiFi> &wifi = h.feed->wifi();
        const QString read = wifi ? QStringLiteral("%1/%2/%3 %4 %5")
                                        .arg(wifi->rssi)
                                        .arg(wifi->noise)
                                        .arg(wifi->rate)
                                        .arg(h.feed->wifiChannel())
                                        .arg(h.feed->wifiBand())
                                  : QString();
        QCOMPARE(read, figures);
        QCOMPARE(h.feed->snapshot().contains("wifi"), !figures.isEmpty());
        QCOMPARE(h.feed->snapshot().value("levels").toObject().value("wifi").toString(),
                 wired ? QStringLiteral("ok") : figures.isEmpty() ? QStringLiteral("unknown") : Connection::name(Connection::level(wifi)));
    }

    // The glance line follows the verdict's sky: clear "up", stormy "down", and with nothing
    // measured an empty tone (present, not missing).
    void glanceTones_data()
    {
        QTest::addColumn<QByteArray>("internetPing"); // empty: the harness's good one
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tone");
        QTest::newRow("clear") << QByteArray() << true << "Clear skies" << "up";
        QTest::newRow("stormy") << connectionPingOutput(0, nullptr) << true << "Provider trouble" << "down";
        QTest::newRow("unknown") << QByteArray() << false << "Measuring…" << "";
    }
    void glanceTones()
    {
        QFETCH(QByteArray, internetPing);
        QFETCH(bool, measured);
        QFETCH(QString, line);
        QFETCH(QString, tone);
        m_scale.reset();
        m_scale = std::make_unique<ScopedTimeScale>(0.2); // the tools' time-outs hold under load
        // The sites answer in no time however loaded the machine: the pings alone decide.
        const ManualMonotonic frozen;
        ConnectionHarness h;
        if (!measured)
            h.quiet();
        if (!internetPing.isEmpty()) {
            h.tools.clearRules(QStringLiteral("ping"));
            h.tools.print(QStringLiteral("ping"), QStringLiteral("* 1.1.1.1"), internetPing);
            h.tools.print(QStringLiteral("ping"), QStringLiteral("* 9.9.9.9"), internetPing);
            h.tools.print(QStringLiteral("ping"), QStringLiteral("*"), connectionPingOutput(10, "1.0/2.0/3.0/0.5"));
        }
        h.firstStep();
        h.feed->stop();
        const std::optional<Feed::HomeLine> glance = h.feed->homeLine();
        QVERIFY(glance);
        QCOMPARE(glance->line, line);
        QCOMPARE(glance->tone, std::optional<QString>(tone));
        QCOMPARE(h.feed->snapshot().value("verdict").toObject().value("headline").toString(), line);
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ConnectionFeedTest)
#include "ConnectionFeedTest.moc"
