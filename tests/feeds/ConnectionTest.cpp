#include "feeds/connection/Connection.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

using Connection::Level;
using Connection::Ping;
using Connection::Service;
using Connection::Sky;
using Connection::WiFi;

Q_DECLARE_METATYPE(std::optional<Ping>)
Q_DECLARE_METATYPE(Connection::Hops)
Q_DECLARE_METATYPE(std::optional<WiFi>)
Q_DECLARE_METATYPE(QList<Service>)

namespace {
// Real iputils output of "ping -q -n -c 10 -i 0.2 -w 4 <address>" (Debian 12).
const char kIputilsClean[] = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n\n"
                             "--- 127.0.0.1 ping statistics ---\n"
                             "10 packets transmitted, 10 received, 0% packet loss, time 1839ms\n"
                             "rtt min/avg/max/mdev = 0.083/0.119/0.184/0.045 ms\n";
const char kIputilsErrors[] = "PING 192.168.50.9 (192.168.50.9) 56(84) bytes of data.\n\n"
                              "--- 192.168.50.9 ping statistics ---\n"
                              "10 packets transmitted, 0 received, +10 errors, 100% packet loss, time 3998ms\n";
const char kIputilsDuplicates[] = "--- 10.0.0.1 ping statistics ---\n"
                                  "10 packets transmitted, 10 received, +2 duplicates, 0% packet loss, time 1803ms\n"
                                  "rtt min/avg/max/mdev = 1.201/2.530/4.800/0.911 ms, pipe 2\n";
// The BSD form.
const char kBsd[] = "--- 1.1.1.1 ping statistics ---\n"
                    "10 packets transmitted, 9 packets received, +1 duplicates, 10.0% packet loss\n"
                    "round-trip min/avg/max/stddev = 1.105/1.622/2.470/0.402 ms\n";
// Debian's traceroute with "-n -m 8 -q 1 -w 1": leading blanks, silent hops.
const char kTraceroute[] = "traceroute to 1.1.1.1 (1.1.1.1), 8 hops max, 60 byte packets\n"
                           " 1  192.168.1.1  0.512 ms\n"
                           " 2  *\n"
                           " 3  100.64.0.1  7.803 ms\n"
                           " 4  198.51.100.9  9.114 ms\n"
                           " 5  1.1.1.1  10.220 ms\n";

Ping pingOf(qint64 sent, qint64 received, std::optional<double> avg = std::nullopt, std::optional<double> jitter = std::nullopt)
{
    return Ping{sent, received, avg, std::nullopt, jitter};
}
} // namespace

// The pure readers and judges of the Connection page, on real tool output.
class ConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Ping>>("expected");
        QTest::newRow("iputils clean") << kIputilsClean << std::optional(Ping{10, 10, 0.119, 0.184, 0.045});
        QTest::newRow("iputils +10 errors, no rtt line") << kIputilsErrors << std::optional(Ping{10, 0, {}, {}, {}});
        QTest::newRow("iputils duplicates, pipe") << kIputilsDuplicates << std::optional(Ping{10, 10, 2.530, 4.8, 0.911});
        QTest::newRow("bsd form") << kBsd << std::optional(Ping{10, 9, 1.622, 2.47, 0.402});
        QTest::newRow("empty") << "" << std::optional<Ping>();
        QTest::newRow("timing alone") << "rtt min/avg/max/mdev = 1/2/3/4 ms\n" << std::optional<Ping>();
        QTest::newRow("one count") << "10 packets transmitted\n" << std::optional<Ping>();
        QTest::newRow("three timings leave all unset") << "10 packets transmitted, 10 received\nrtt min/avg/max = 1/2/3 ms\n"
                                                       << std::optional(Ping{10, 10, {}, {}, {}});
        QTest::newRow("unreadable runs dropped") << "1.2.3 packets transmitted, 4 received, 5 lost\n" << std::optional(Ping{4, 5, {}, {}, {}});
        QTest::newRow("later lines overwrite") << "2 packets transmitted, 1 received\n3 packets transmitted, 3 received\r\n"
                                               << std::optional(Ping{3, 3, {}, {}, {}});
        QTest::newRow("count too large") << "99999999999999999999 packets transmitted, 1 received\n" << std::optional<Ping>();
    }
    void ping()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Ping>, expected);
        QCOMPARE(Connection::ping(text), expected);
    }

    void loss()
    {
        QCOMPARE(pingOf(0, 0).loss(), 1.0);
        QCOMPARE(pingOf(10, 9).loss(), 0.1);
        QCOMPARE(pingOf(10, 12).loss(), -0.2); // duplicates are not clamped
    }

    void traceroute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Connection::Hops>("hops");
        QTest::addColumn<std::optional<QString>>("isp");
        QTest::newRow("debian") << kTraceroute
                                << Connection::Hops{QStringLiteral("192.168.1.1"), std::nullopt, QStringLiteral("100.64.0.1"),
                                                    QStringLiteral("198.51.100.9"), QStringLiteral("1.1.1.1")}
                                << std::optional<QString>("198.51.100.9");
        QTest::newRow("empty") << "" << Connection::Hops{} << std::optional<QString>();
        QTest::newRow("all private, lone number, continuation")
            << " 1  10.0.0.1  1 ms\n 2\n    172.16.0.1  3 ms\n+3  192.168.0.9  2 ms\n"
            << Connection::Hops{QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.9")} << std::optional<QString>();
        QTest::newRow("gaps and tabs kept as words") << "7\t8.8.8.8 1 ms\n9 * \n" << Connection::Hops{std::nullopt}
                                                     << std::optional<QString>();
    }
    void traceroute()
    {
        QFETCH(QString, text);
        QFETCH(Connection::Hops, hops);
        QFETCH(std::optional<QString>, isp);
        QCOMPARE(Connection::traceroute(text), hops);
        QCOMPARE(Connection::ispHop(hops), isp);
    }

    void isPrivate_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");
        const QList<std::pair<const char *, bool>> rows{
            {"172.16.0.1", true},   {"172.31.255.255", true}, {"172.15.0.1", false},  {"172.32.0.1", false},
            {"100.64.0.1", true},   {"100.127.0.1", true},    {"100.63.0.1", false},  {"100.128.0.1", false},
            {"169.254.3.4", true},  {"192.168.0.1", true},    {"192.169.0.1", false}, {"FE80::1", true},
            {"fd12::1", true},      {"fc00::1", false},       {"2001:db8::1", false}, {"10.1.2", false},
            {"127.0.0.1", true},    {"10.x.1.2.3", true},     {"+10.0.0.1", true},    {"1.2.3.4 x", false},
            {"8.8.8.8", false},     {"", false},
        };
        for (const auto &[address, expected] : rows)
            QTest::newRow(address) << QString::fromLatin1(address) << expected;
    }
    void isPrivate()
    {
        QFETCH(QString, address);
        QFETCH(bool, expected);
        QCOMPARE(Connection::isPrivate(address), expected);
    }

    void levels_data()
    {
        QTest::addColumn<std::optional<Ping>>("ping");
        QTest::addColumn<Level>("gateway");
        QTest::addColumn<Level>("internet");
        QTest::newRow("absent") << std::optional<Ping>() << Level::unknown << Level::unknown;
        QTest::newRow("none received") << std::optional(pingOf(10, 0)) << Level::bad << Level::bad;
        QTest::newRow("nothing sent") << std::optional(pingOf(0, 0)) << Level::bad << Level::bad;
        QTest::newRow("one lost of ten") << std::optional(pingOf(10, 9, 3.2)) << Level::bad << Level::bad;
        QTest::newRow("gateway 15 ms") << std::optional(pingOf(10, 10, 15, 2)) << Level::warn << Level::ok;
        QTest::newRow("gateway 14.9 ms") << std::optional(pingOf(10, 10, 14.9, 2)) << Level::ok << Level::ok;
        QTest::newRow("60 ms") << std::optional(pingOf(10, 10, 60)) << Level::bad << Level::warn;
        QTest::newRow("150 ms") << std::optional(pingOf(10, 10, 150)) << Level::bad << Level::bad;
        QTest::newRow("149.9 ms") << std::optional(pingOf(10, 10, 149.9)) << Level::bad << Level::warn;
        QTest::newRow("jitter 15") << std::optional(pingOf(10, 10, 1, 15)) << Level::warn << Level::ok;
        QTest::newRow("jitter 20") << std::optional(pingOf(10, 10, 1, 20)) << Level::warn << Level::warn;
        QTest::newRow("small loss") << std::optional(pingOf(100, 99, 1)) << Level::warn << Level::warn;
        QTest::newRow("no timings") << std::optional(pingOf(10, 10)) << Level::ok << Level::ok;
    }
    void levels()
    {
        QFETCH(std::optional<Ping>, ping);
        QFETCH(Level, gateway);
        QFETCH(Level, internet);
        QCOMPARE(Connection::gatewayLevel(ping), gateway);
        QCOMPARE(Connection::internetLevel(ping), internet);
    }

    void wifiLevel_data()
    {
        QTest::addColumn<std::optional<WiFi>>("wifi");
        QTest::addColumn<QString>("level");
        QTest::newRow("none") << std::optional<WiFi>() << "unknown";
        QTest::newRow("-77/25") << std::optional(WiFi{-77, -102, 0}) << "warn";
        QTest::newRow("-77/15") << std::optional(WiFi{-77, -92, 0}) << "warn";
        QTest::newRow("-78") << std::optional(WiFi{-78, -200, 0}) << "bad";
        QTest::newRow("-67/25") << std::optional(WiFi{-67, -92, 0}) << "ok";
        QTest::newRow("-67/24") << std::optional(WiFi{-67, -91, 0}) << "warn";
        QTest::newRow("-60/14") << std::optional(WiFi{-60, -74, 0}) << "bad";
    }
    void wifiLevel()
    {
        QFETCH(std::optional<WiFi>, wifi);
        QFETCH(QString, level);
        QCOMPARE(Connection::name(Connection::level(wifi)), level);
    }

    void serviceLevel()
    {
        QCOMPARE(Service({QStringLiteral("a"), 599.9}).level(), Level::ok);
        QCOMPARE(Service({QStringLiteral("a"), 600}).level(), Level::warn);
        QCOMPARE(Service({QStringLiteral("a"), 1500}).level(), Level::bad);
        QCOMPARE(Service({QStringLiteral("a"), std::nullopt}).level(), Level::bad);
    }

    // The eleven rules in their order, each with its sentences.
    void verdict_data()
    {
        QTest::addColumn<std::optional<WiFi>>("wifi");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<std::optional<Ping>>("gateway");
        QTest::addColumn<std::optional<Ping>>("internet");
        QTest::addColumn<QList<Service>>("services");
        QTest::addColumn<bool>("wanDown");
        QTest::addColumn<QStringList>("expected"); // sky, culprit, headline, detail

        const std::optional<WiFi> good = WiFi{-50, -95, 400};
        const std::optional<Ping> fine = pingOf(10, 10, 2, 1);
        const std::optional<Ping> net = pingOf(10, 10, 12.4, 1);
        const QList<Service> ok{{QStringLiteral("Zoom"), 100}};
        const QList<Service> none;
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("1 measuring") << std::optional(WiFi{-90, -95, 1}) << false << std::optional<Ping>() << std::optional<Ping>() << ok << true
                           << QStringList{"unknown", "", "Measuring…", ""};
        row("2 weak wifi") << std::optional(WiFi{-80, -95, 1}) << false << fine << net << ok << true
                           << QStringList{"stormy", "wifi", "Weak Wi-Fi",
                                          "Signal -80 dBm. Move closer to a ZenWiFi node or check what is in between."};
        row("2 wired ignores wifi") << std::optional(WiFi{-90, -95, 1}) << true << fine << net << none << false
                                    << QStringList{"clear", "", "Clear skies", "Everything looks good: 12 ms to the internet."};
        row("3 wifi trouble") << good << false << std::optional(pingOf(10, 9, 3.2)) << net << ok << true
                              << QStringList{"stormy", "wifi", "Wi-Fi trouble", "The router: 3 ms, 10% lost. The problem is inside your home."};
        row("3 home trouble") << good << true << std::optional(pingOf(10, 0)) << net << ok << false
                              << QStringList{"stormy", "router", "Home network trouble",
                                             "The router: no answer, 100% lost. The problem is inside your home."};
        row("4 wan down beats bad internet") << good << false << fine << std::optional(pingOf(10, 0)) << ok << true
                                             << QStringList{"stormy", "isp", "Internet is down",
                                                            "The router has no internet connection. The problem is at your provider or the modem."};
        row("5 provider") << good << false << fine << std::optional(pingOf(10, 10, 200)) << ok << false
                          << QStringList{"stormy", "isp", "Provider trouble", "Your home network is fine; the internet: 200 ms, 0% lost."};
        row("6 services down") << good << false << fine << net
                               << QList<Service>{{QStringLiteral("A"), std::nullopt}, {QStringLiteral("B"), std::nullopt}} << false
                               << QStringList{"stormy", "service", "Services not answering", "Your connection is fine, but A, B do not answer."};
        row("7 wifi warn") << std::optional(WiFi{-70, -100, 1}) << false << fine << net << ok << false
                           << QStringList{"cloudy", "wifi", "Wi-Fi could be better", "Signal -70 dBm, 30 dB above the noise."};
        row("8 shaky, jitter absent") << good << false << std::optional(pingOf(10, 10, 20)) << net << ok << false
                                      << QStringList{"cloudy", "wifi", "Wi-Fi a bit shaky", "The router: 20 ms, jitter 0 ms, 0% lost."};
        row("8 wired slow") << good << true << std::optional(pingOf(10, 10, 2, 16.5)) << net << ok << false
                            << QStringList{"cloudy", "router", "Home network a bit slow", "The router: 2 ms, jitter 17 ms, 0% lost."};
        row("9 internet warn") << good << false << fine << std::optional(pingOf(10, 10, 80.5, 3)) << ok << false
                               << QStringList{"cloudy", "isp", "Internet a bit slow", "The internet: 81 ms, jitter 3 ms, 0% lost."};
        row("10 one slow of two") << good << false << fine << net
                                  << QList<Service>{{QStringLiteral("Zoom"), std::nullopt}, {QStringLiteral("Apple"), 100}} << false
                                  << QStringList{"cloudy", "service", "Zoom is slow", "Your connection is fine; Zoom answer slowly."};
        row("11 clear, halves away") << good << false << fine << std::optional(pingOf(10, 10, 12.5)) << none << false
                                     << QStringList{"clear", "", "Clear skies", "Everything looks good: 13 ms to the internet."};
        row("11 no internet reading") << good << false << fine << std::optional<Ping>() << none << false
                                      << QStringList{"clear", "", "Clear skies", "Everything looks good: no answer to the internet."};
    }
    void verdict()
    {
        QFETCH(std::optional<WiFi>, wifi);
        QFETCH(bool, wired);
        QFETCH(std::optional<Ping>, gateway);
        QFETCH(std::optional<Ping>, internet);
        QFETCH(QList<Service>, services);
        QFETCH(bool, wanDown);
        QFETCH(QStringList, expected);
        const Connection::Verdict v = Connection::verdict(wifi, wired, gateway, internet, services, wanDown);
        QCOMPARE((QStringList{Connection::name(v.sky), v.culprit, v.headline, v.detail}), expected);
    }

    void routerBase_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<bool>("https");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> gw = QStringLiteral("192.168.50.1");
        const std::optional<QString> none;
        auto base = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("fallback") << "" << gw << false << base("http://192.168.50.1");
        QTest::newRow("fallback https") << "  \n" << gw << true << base("https://192.168.50.1:8443");
        QTest::newRow("8443 turns https on") << "192.168.50.1:8443" << gw << false << base("https://192.168.50.1:8443");
        QTest::newRow("8080") << "192.168.50.1:8080" << gw << false << base("http://192.168.50.1:8080");
        QTest::newRow("HTTP and a path") << "HTTP://192.168.50.1:80/Main_Login.asp" << gw << false << base("http://192.168.50.1:80");
        QTest::newRow("http, https on") << "http://192.168.50.1" << gw << true << base("https://192.168.50.1:8443");
        QTest::newRow("https 443") << "https://192.168.50.1:443" << gw << false << base("https://192.168.50.1:443");
        QTest::newRow("name") << "router.asus.com" << gw << false << base("http://router.asus.com");
        QTest::newRow("ftp") << "ftp://192.168.50.1" << gw << false << none;
        QTest::newRow("empty port") << "192.168.50.1:" << gw << false << none;
        QTest::newRow("no host") << ":8080" << gw << false << none;
        QTest::newRow("port 0") << "192.168.50.1:0" << gw << false << none;
        QTest::newRow("port 65536") << "192.168.50.1:65536" << gw << false << none;
        QTest::newRow("port abc") << "192.168.50.1:abc" << gw << false << none;
        QTest::newRow("ipv6") << "fe80::1" << gw << false << none;
        QTest::newRow("blank inside") << "my router" << gw << false << none;
        QTest::newRow("no fallback") << "" << none << false << none;
        QTest::newRow("bad fallback") << "" << std::optional<QString>("g::1") << false << none;
    }
    void routerBase()
    {
        QFETCH(QString, address);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(bool, https);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(Connection::routerBase(address, fallback, https), expected);
        // The pane's check refuses exactly what the reader cannot use (the gateway standing
        // in for an empty address).
        if (Connection::routerBase(QString(), fallback, false))
            QCOMPARE(Connection::routerAddressProblem(address).has_value(), !expected.has_value());
    }

    // The router answers each hook under its own member name: every character counts.
    void hooks()
    {
        QCOMPARE(Connection::asusHooks(), QStringLiteral("nvram_get(productid);nvram_get(firmver);nvram_get(buildno);nvram_get(extendno);"
                                                         "nvram_get(wan0_state_t);cpu_usage(appobj);memory_usage(appobj);get_clientlist();"
                                                         "get_cfg_clientlist()"));
        QCOMPARE(Connection::asusHooks().size(), 179);
    }

    void asusJSON_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected"); // compact, keys sorted
        QTest::newRow("strict") << QByteArray(R"({"a":{"b":1}})") << QByteArray(R"({"a":{"b":1}})");
        QTest::newRow("keyless and trailing commas") << QByteArray("{\"get_cfg_clientlist\":{ {\"alias\":\"A\"},{\"alias\":\"B\"}, },}")
                                                     << QByteArray(R"({"get_cfg_clientlist":[{"alias":"A"},{"alias":"B"}]})");
        QTest::newRow("brace inside strings") << QByteArray("{\"a\":\"{ {x\",\"b\":\"q\\\"{ {\",\"c\":[1,],}")
                                              << QByteArray("{\"a\":\"{ {x\",\"b\":\"q\\\"{ {\",\"c\":[1]}");
        QTest::newRow("not UTF-8, repaired") << QByteArray("{\"a\":\"x\xff\",\r\n}") << QByteArray("{\"a\":\"x\xef\xbf\xbd\"}");
        QTest::newRow("top level list") << QByteArray("[1,2]") << QByteArray("{}");
        QTest::newRow("html") << QByteArray("<html>Main_Login.asp</html>") << QByteArray("{}");
        QTest::newRow("empty") << QByteArray() << QByteArray("{}");
    }
    void asusJSON()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        QCOMPARE(QJsonDocument(Connection::asusJSON(answer)).toJson(QJsonDocument::Compact), expected);
    }

    void router()
    {
        const QByteArray answer = R"({
            "productid":"RT-AX92U","firmver":"3.0.0.4","buildno":388,"extendno":"",
            "wan0_state_t":2,
            "cpu_usage":[{"cpu1_total":"100","cpu1_usage":"25"},{"cpu2_total":"100","cpu2_usage":"75","cpu1_total":"999"}],
            "memory_usage":{"mem_total":"1024","mem_free":"256"},
            "get_clientlist":{"maclist":["x"],"ClientAPILevel":"2",
                "c1":{"isOnline":"1","isWL":"0","amesh_papMac":"aa:bb"},
                "c2":{"isOnline":"1","isWL":"1","amesh_papMac":"AA:BB"},
                "c3":{"isOnline":"1","isWL":"2"},
                "c4":{"isOnline":"0","isWL":"1"},
                "c5":{"isOnline":1},
                "c6":"not a client"},
            "get_cfg_clientlist":{ {"mac":"aa:bb","alias":" \t","ui_model_name":"XT8","ip":"192.168.50.2","online":"1"},
                                   {"mac":"cc:dd","alias":"","online":0},
                                   {"mac":"ee:ff","alias":" Attic ","model_name":"XD4"}, }
        })";
        const Connection::Router r = Connection::router(Connection::asusJSON(answer));
        QCOMPARE(r.model, QStringLiteral("RT-AX92U"));
        QCOMPARE(r.firmware, QStringLiteral("3.0.0.4.388"));
        QCOMPARE(r.wanUp, std::optional(true));
        QCOMPARE(r.cpu, std::optional(50.0));
        QCOMPARE(r.memory, std::optional(75.0));
        QCOMPARE(r.wired, 2); // c1 and c5 (no isWL)
        QCOMPARE(r.wireless, 2);
        const QList<Connection::Node> nodes{{QStringLiteral("XT8"), QStringLiteral("XT8"), QStringLiteral("192.168.50.2"), true, 2},
                                            {QStringLiteral("CC:DD"), QString(), QString(), false, 0},
                                            {QStringLiteral("Attic"), QStringLiteral("XD4"), QString(), true, 0}};
        QCOMPARE(r.nodes, nodes);
    }

    void routerFigures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<std::optional<bool>>("wanUp");
        QTest::addColumn<std::optional<double>>("cpu");
        QTest::addColumn<std::optional<double>>("memory");
        const std::optional<double> none;
        QTest::newRow("nothing") << QByteArray("[]") << QString() << std::optional<bool>() << none << none;
        QTest::newRow("three parts, wan 0, zero totals")
            << QByteArray(R"({"firmver":"3.0.0.4","buildno":"388","extendno":"9","wan0_state_t":"0","cpu_usage":{"cpu1_total":"0"},"memory_usage":{"mem_total":0}})")
            << "3.0.0.4.388_9" << std::optional(false) << none << none;
        QTest::newRow("used given, nested cpu")
            << QByteArray(R"({"buildno":"388","cpu_usage":{"a":{"total":"200","usage":"50"}},"memory_usage":{"mem_total":"1024 kB","mem_free":"256","mem_used":"768"}})")
            << "388" << std::optional<bool>() << std::optional(25.0) << std::optional(75.0);
        QTest::newRow("free above total")
            << QByteArray(R"({"memory_usage":{"mem_total":"100","mem_free":"300","mem_used":"0"}})") << QString() << std::optional<bool>()
            << none << std::optional(0.0);
    }
    void routerFigures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, firmware);
        QFETCH(std::optional<bool>, wanUp);
        QFETCH(std::optional<double>, cpu);
        QFETCH(std::optional<double>, memory);
        const Connection::Router r = Connection::router(Connection::asusJSON(answer));
        QCOMPARE(r.firmware, firmware);
        QCOMPARE(r.wanUp, wanUp);
        QCOMPARE(r.cpu, cpu);
        QCOMPARE(r.memory, memory);
    }

    // Seeded fuzz: mangled tool output and router answers never fail and stay in their bounds.
    void fuzz()
    {
        QRandomGenerator random(42);
        const QList<QByteArray> seeds{kIputilsClean, kIputilsErrors, kBsd, kTraceroute,
                                      "{\"get_cfg_clientlist\":{ {\"alias\":\"A\"},{\"mac\":\"x\"}, },\"cpu_usage\":[{\"a_total\":\"1\"}]}"};
        const QByteArray alphabet = "{}[]\",:\\ \n.0123456789*/=-+abc";
        for (int round = 0; round < 3000; ++round) {
            QByteArray text = seeds.at(round % seeds.size());
            const int edits = 1 + int(random.bounded(8));
            for (int e = 0; e < edits && !text.isEmpty(); ++e) {
                const int at = int(random.bounded(text.size()));
                switch (random.bounded(3)) {
                case 0:
                    text[at] = alphabet.at(int(random.bounded(alphabet.size())));
                    break;
                case 1:
                    text.remove(at, 1 + int(random.bounded(4)));
                    break;
                default:
                    text.insert(at, char(random.bounded(256)));
                }
            }
            const QString decoded = QString::fromUtf8(text);
            if (const std::optional<Ping> p = Connection::ping(decoded))
                QVERIFY(p->sent < 1 ? p->loss() == 1 : std::isfinite(p->loss()));
            for (const std::optional<QString> &hop : Connection::traceroute(decoded))
                QVERIFY(!hop || (!hop->isEmpty() && !hop->contains(u' ')));
            const Connection::Router r = Connection::router(Connection::asusJSON(text));
            QVERIFY(r.wired >= 0 && r.wireless >= 0);
            QVERIFY(!r.cpu || std::isfinite(*r.cpu));
            (void)Connection::routerBase(decoded, QStringLiteral("10.0.0.1"), false);
        }
    }
};

QUILLMOR_TEST(ConnectionTest)
#include "ConnectionTest.moc"
