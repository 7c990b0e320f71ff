#include "feeds/traffic/Traffic.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

using Traffic::Process;

Q_DECLARE_METATYPE(QList<Traffic::Process>)

namespace {
// Lines of `ss -tinpHO state established` (iproute2 6.1), trimmed of the TCP details that
// play no part, with the cases that matter: zoned and mapped addresses, a socket without a
// visible owner, missing counters, and program names holding commas, quotes and parentheses.
const char kTrafficSs[] =
    "0      0               192.168.1.20:50312     198.51.100.7:443 users:((\"firefox-esr\",pid=812,fd=97)) cubic wscale:7,7 "
    "rto:212 bytes_sent:1300 bytes_acked:1200 bytes_received:64000 segs_out:40\n"
    "0      0      [fe80::1c2a]%wlan0:50600     [2001:db8::5]:443 users:((\"a,b\",pid=901,fd=3),(\"other\",pid=5,fd=4)) "
    "bytes_acked:8 bytes_received:40\n"
    "0      0      [::ffff:192.168.1.20]:7432 [::ffff:192.168.1.50]:40000 users:((\"x\",pid=77,fd=3\",pid=901,fd=8)) "
    "bytes_sent:30 bytes_received:10\n"
    "0      0               192.168.1.20:22        192.168.1.9:51000 cubic rto:200 bytes_acked:1 bytes_received:0\n"
    "0      0               192.168.1.20:50313     198.51.100.7:443 users:((\"firefox-esr\",pid=812,fd=98)) cubic\n"
    "garbage line\n"
    "0      0               10.0.0.2:1             *:* users:((\"odd\",pid=3,fd=1))\n";

QString trafficCommOf(qint64 pid)
{
    switch (pid) {
    case 812:
        return QStringLiteral("firefox-esr");
    case 901:
        return QStringLiteral("a,b \"(q)\"");
    default:
        return QString();
    }
}
} // namespace

// The pure side of the Traffic page: ss and nettop samples, deltas, services and names.
class TrafficTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseSs()
    {
        const QList<Process> processes = Traffic::parseSs(QString::fromLatin1(kTrafficSs), [](qint64 pid) -> std::optional<QString> {
            const QString name = trafficCommOf(pid);
            return name.isEmpty() ? std::nullopt : std::optional(name);
        });
        QCOMPARE(processes.size(), 3);

        const Process &fox = processes.at(0);
        QCOMPARE(fox.pid, 812);
        QCOMPARE(fox.name, QStringLiteral("firefox-esr"));
        QCOMPARE(fox.connections.size(), 2);
        QCOMPARE(fox.connections.at(0),
                 (Traffic::Connection{QStringLiteral("tcp4"), QStringLiteral("192.168.1.20"), 50312, QStringLiteral("198.51.100.7"), 443, 64000, 1200}));
        QCOMPARE(fox.connections.at(0).key(), QStringLiteral("tcp4 192.168.1.20:50312>198.51.100.7:443"));
        QCOMPARE(fox.connections.at(1).bytesIn, 0u); // no counters at all
        QCOMPARE(fox.connections.at(1).bytesOut, 0u);
        QCOMPARE(fox.bytesIn, 64000u);

        // The first owner counts, named from /proc rather than the line; a quoted name that
        // imitates an owner does not take the socket.
        const Process &odd = processes.at(1);
        QCOMPARE(odd.pid, 901);
        QCOMPARE(odd.name, QStringLiteral("a,b \"(q)\""));
        QCOMPARE(odd.connections.size(), 2);
        QCOMPARE(odd.connections.at(0),
                 (Traffic::Connection{QStringLiteral("tcp6"), QStringLiteral("fe80::1c2a"), 50600, QStringLiteral("2001:db8::5"), 443, 40, 8}));
        QCOMPARE(odd.connections.at(1),
                 (Traffic::Connection{QStringLiteral("tcp4"), QStringLiteral("192.168.1.20"), 7432, QStringLiteral("192.168.1.50"), 40000, 10, 30}));

        const Process &nobody = processes.at(2);
        QCOMPARE(nobody.pid, 0);
        QCOMPARE(nobody.connections.size(), 1);
        QCOMPARE(nobody.connections.at(0).bytesOut, 1u);
    }

    void parseSsEmpty()
    {
        QVERIFY(Traffic::parseSs(QString(), {}).isEmpty());
        QVERIFY(Traffic::parseSs(QStringLiteral("Recv-Q Send-Q Local Peer\n"), {}).isEmpty());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Process>>("expected");
        const Traffic::Connection web{QStringLiteral("tcp4"), QStringLiteral("192.168.1.20"), 50312, QStringLiteral("198.51.100.7"), 443, 600, 120};
        const Traffic::Connection zoned{QStringLiteral("tcp6"), QStringLiteral("fe80::1c2a"), 50600, QStringLiteral("2001:db8::5"), 443, 40, 8};
        QTest::newRow("sample") << ",bytes_in,bytes_out,\nSafari.812,640,128,\ntcp4 192.168.1.20:50312<->198.51.100.7:443,600,120,\n"
                                   "tcp6 fe80::1c2a%en0.50600<->2001:db8::5.443,40,8,\nudp4 *:5353<->*:*,85,48,\n"
                                   "com.apple.WebKit.Networking.901,96,32,\n"
                                << QList<Process>{{QStringLiteral("Safari"), 812, 640, 128, {web, zoned}},
                                                  {QStringLiteral("com.apple.WebKit.Networking"), 901, 96, 32, {}}};
        QTest::newRow("header only") << ",bytes_in,bytes_out,\n" << QList<Process>{};
        QTest::newRow("orphan and bad rows")
            << "tcp4 1.2.3.4:1<->5.6.7.8:2,1,1,\nA.1,x,7,\nB.,1,1,\nC.x,1,1,\ntcp4 1.2.3.4<->5.6.7.8,1,1,\n"
               "udp4 *:*<->9.9.9.9:53,3,4,\n"
            << QList<Process>{{QStringLiteral("A"), 1, 0, 7, {{QStringLiteral("udp4"), QStringLiteral("*"), {}, QStringLiteral("9.9.9.9"), 53, 3, 4}}}};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<Process>, expected);
        QCOMPARE(Traffic::parse(text), expected);
    }

    void delta()
    {
        const Traffic::CounterTable previous{{QStringLiteral("a"), {5000, 10}}, {QStringLiteral("b"), {1, 1}}, {QStringLiteral("gone"), {9, 9}}};
        const Traffic::CounterTable current{{QStringLiteral("a"), {300, 15}}, {QStringLiteral("b"), {1, 1}}, {QStringLiteral("new"), {4, 0}}};
        const Traffic::CounterTable expected{{QStringLiteral("a"), {300, 5}}, {QStringLiteral("new"), {4, 0}}};
        QCOMPARE(Traffic::delta(current, previous), expected);
    }

    void service()
    {
        QString asked;
        const Traffic::ServiceLookup lookup = [&asked](qint64 port, const QString &protocol) -> std::optional<QString> {
            asked = protocol;
            return port == 631 ? std::optional<QString>(QStringLiteral("ipp")) : std::nullopt;
        };
        QCOMPARE(Traffic::service(50000, 443, lookup, QStringLiteral("tcp4")), QStringLiteral("https"));
        QCOMPARE(Traffic::service(50000, 60000, lookup, QStringLiteral("tcp4")), QStringLiteral("?"));
        QCOMPARE(Traffic::service(7432, std::nullopt, lookup, QStringLiteral("tcp4")), QStringLiteral("quillmor"));
        QCOMPARE(Traffic::service(50000, 631, lookup, QStringLiteral("udp6")), QStringLiteral("ipp"));
        QCOMPARE(asked, QStringLiteral("udp"));
        QCOMPARE(Traffic::service(50000, 4000, lookup, QStringLiteral("tcp4")), QStringLiteral("4000"));
        QCOMPARE(asked, QStringLiteral("tcp"));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("cgnat") << "100.64.0.1" << true << false;
        QTest::newRow("172.31") << "172.31.255.255" << true << false;
        QTest::newRow("100.128") << "100.128.0.1" << false << false;
        QTest::newRow("172.32") << "172.32.0.1" << false << false;
        QTest::newRow("192.169") << "192.169.0.1" << false << false;
        QTest::newRow("FE80") << "FE80::1" << true << false;
        QTest::newRow("non-numeric part") << "10.0.x.1" << false << false;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << true << true;
        QTest::newRow("::1") << "::1" << true << true;
        QTest::newRow("LOCALHOST") << "LOCALHOST" << false << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QFETCH(bool, loopback);
        QCOMPARE(Traffic::isLocal(address), local);
        QCOMPARE(Traffic::isLoopback(address), loopback);
    }

    void names()
    {
        QCOMPARE(Traffic::domain(u"example.com"), QStringLiteral("example.com"));
        QCOMPARE(Traffic::domain(u"a.b.cdn.Example.COM."), QStringLiteral("example.com"));
        QCOMPARE(Traffic::domain(u"www.bbc.co.uk"), QStringLiteral("bbc.co.uk"));
        QCOMPARE(Traffic::domain(u"studio.local"), QStringLiteral("studio"));
        QCOMPARE(Traffic::appName(u"/usr/lib/firefox-esr/firefox-esr"), std::optional<QString>("firefox-esr"));
        QCOMPARE(Traffic::appName(u"/usr/local/bin/node"), std::optional<QString>("node"));
        QCOMPARE(Traffic::appName(u"/opt/tool/versions/2.1.0"), std::optional<QString>("tool"));
        QCOMPARE(Traffic::appName(u"/2.1.0"), std::optional<QString>("2.1.0"));
        QCOMPARE(Traffic::appName(u"/Applications/Outer.app/Contents/Inner.app/x"), std::optional<QString>("Outer"));
        QCOMPARE(Traffic::appName(u"/"), std::optional<QString>());
    }

    // Seeded fuzz: mangled samples never fail; every connection keeps a usable remote end.
    void fuzz()
    {
        QRandomGenerator random(7);
        const QByteArray nettop = ",bytes_in,bytes_out,\nSafari.812,640,128,\ntcp6 fe80::1%en0.50600<->2001:db8::5.443,40,8,\n";
        const QList<QByteArray> seeds{kTrafficSs, nettop};
        const QByteArray alphabet = "[]:%.,\"()=0123456789 \n*<->abcdpidfs_";
        for (int round = 0; round < 3000; ++round) {
            QByteArray text = seeds.at(round % seeds.size());
            for (int e = 0, edits = 1 + int(random.bounded(8)); e < edits && !text.isEmpty(); ++e) {
                const int at = int(random.bounded(text.size()));
                if (random.bounded(2))
                    text[at] = alphabet.at(int(random.bounded(alphabet.size())));
                else
                    text.insert(at, char(random.bounded(256)));
            }
            const QString decoded = QString::fromUtf8(text);
            for (const QList<Process> &processes : {Traffic::parseSs(decoded, {}), Traffic::parse(decoded)}) {
                for (const Process &process : processes) {
                    QVERIFY(process.pid >= 0);
                    for (const Traffic::Connection &c : process.connections)
                        QVERIFY(!c.remoteIP.isEmpty() && c.remoteIP != u"*");
                }
            }
        }
    }
};

QUILLMOR_TEST(TrafficTest)
#include "TrafficTest.moc"
