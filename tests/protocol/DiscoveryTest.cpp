/*
 * Checks discovery of bars over UDP. parse turns one datagram into an optional DiveVez, cleaning,
 * cutting or refusing each field and putting a given fallback address in place of an unusable ip.
 * broadcastAddresses and scanTargets choose where scan requests go. listen and probe run through
 * TestTask against a FakeBarDiscovery responder on the loopback address. The timing tests shrink
 * waits with ScopedTimeScale, then bound both the elapsed time and the number of requests the
 * responder saw.
 */
#include "protocol/Discovery.h"
#include "support/FakeBarDiscovery.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QUdpSocket>

// Lets the data table in parse_data hold std::optional<DiveVez> through QTest::addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<DiveVez>)

namespace {
// Everything on the loopback address: the scan binds a free port and asks the responder.
Discovery::Options loopbackTo(const FakeBarDiscovery &responder)
{
    // A listen port of 0 lets the system pick a free port, and the only target is localhost, so no
    // request leaves the machine.
    Discovery::Options options;
    options.localAddress = QHostAddress(QHostAddress::LocalHost);
    options.listenPort = 0;
    options.targetPort = responder.port();
    options.targets = QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    return options;
}

QByteArray reply(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Expected as ip whenever a reply has no usable address. It differs from every ip inside the
// replies, so each row shows which source was taken.
const QString kFallback = QStringLiteral("192.0.2.50");
} // namespace

class DiscoveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<std::optional<DiveVez>>("bar");
        const auto bar = [](const char *serial, const char *ver, const QString &ip, const QString &name, qint64 port) {
            return std::optional<DiveVez>(DiveVez(QString::fromUtf8(serial), QString::fromUtf8(ver), ip, name, port));
        };
        const std::optional<DiveVez> none;
        // Seventy characters, 35 letters then 35 digits, to show a long serial cut to its first
        // 64.
        const QString seventy = QString(35, QLatin1Char('A')) + QString(35, QLatin1Char('7'));

        QTest::newRow("full reply") << reply({{"serialNo", "DV12345"}, {"tcpPort", 7431}, {"ip", "192.0.2.9"}, {"ver", "3.1"}, {"name", "Desk"}})
                                    << bar("DV12345", "3.1", "192.0.2.9", "Desk", 7431);
        QTest::newRow("own request") << QByteArray("{\"act\":\"discover\"}") << none;
        // A port of 0 is expected to become 7431, while the next rows show an absent, null,
        // out-of-range or non-integer port refusing the whole reply.
        QTest::newRow("port 0") << reply({{"serialNo", "DV12345"}, {"tcpPort", 0}}) << bar("DV12345", "", kFallback, "", 7431);
        QTest::newRow("no port") << reply({{"serialNo", "DV12345"}}) << none;
        QTest::newRow("port null") << reply({{"serialNo", "DV12345"}, {"tcpPort", QJsonValue::Null}}) << none;
        QTest::newRow("port 70000") << reply({{"serialNo", "DV12345"}, {"tcpPort", 70000}}) << none;
        QTest::newRow("port -1") << reply({{"serialNo", "DV12345"}, {"tcpPort", -1}}) << none;
        QTest::newRow("port huge") << QByteArray(R"({"serialNo":"DV12345","tcpPort":1e300})") << none;
        QTest::newRow("port beyond 64 bits") << QByteArray(R"({"serialNo":"DV12345","tcpPort":99999999999999999999999})") << none;
        // Port text is read as a number and a leading sign is allowed, but a leading space refuses
        // the reply.
        QTest::newRow("port as text") << reply({{"serialNo", "DV12345"}, {"tcpPort", "7431"}}) << bar("DV12345", "", kFallback, "", 7431);
        QTest::newRow("port as signed text") << reply({{"serialNo", "DV12345"}, {"tcpPort", "+8000"}}) << bar("DV12345", "", kFallback, "", 8000);
        QTest::newRow("port as spaced text") << reply({{"serialNo", "DV12345"}, {"tcpPort", " 7431"}}) << none;
        // A fractional port is truncated, so 7431.9 gives 7431.
        QTest::newRow("port with fraction") << reply({{"serialNo", "DV12345"}, {"tcpPort", 7431.9}}) << bar("DV12345", "", kFallback, "", 7431);
        QTest::newRow("port as boolean") << reply({{"serialNo", "DV12345"}, {"tcpPort", true}}) << none;
        // Serial rules: fewer than 4 characters ("DV1" is 3), a hyphen or a non-ASCII letter
        // refuses the reply. Control characters are removed ("DV\t12\n34" gives "DV1234"), a
        // numeric serial becomes its text, and more than 64 characters are cut.
        QTest::newRow("serial of 3") << reply({{"serialNo", "DV1"}, {"tcpPort", 1}}) << none;
        QTest::newRow("serial with hyphen") << reply({{"serialNo", "DV-1234"}, {"tcpPort", 1}}) << none;
        QTest::newRow("serial of 70 is cut") << reply({{"serialNo", seventy}, {"tcpPort", 1}})
                                             << std::optional<DiveVez>(DiveVez(seventy.left(64), {}, kFallback, {}, 1));
        QTest::newRow("serial loses control characters") << reply({{"serialNo", "DV\t12\n34"}, {"tcpPort", 1}}) << bar("DV1234", "", kFallback, "", 1);
        QTest::newRow("serial as number") << reply({{"serialNo", 123456}, {"tcpPort", 1}}) << bar("123456", "", kFallback, "", 1);
        QTest::newRow("serial not ascii") << reply({{"serialNo", QStringLiteral("DV\u00e912345")}, {"tcpPort", 1}}) << none;
        QTest::newRow("ip not dotted") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ip", "fe80::1"}}) << bar("DV12345", "", kFallback, "", 1);
        QTest::newRow("ip short form") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ip", "127.1"}}) << bar("DV12345", "", kFallback, "", 1);
        QTest::newRow("ip with leading zero") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ip", "192.0.2.09"}}) << bar("DV12345", "", kFallback, "", 1);
        QTest::newRow("ip as number") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ip", 3221225985.0}}) << bar("DV12345", "", kFallback, "", 1);
        QTest::newRow("ip with control character") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ip", "192.0.2.7\n"}})
                                                   << bar("DV12345", "", "192.0.2.7", "", 1);
        // Tab, newline and the 0x7f character are removed from the name, not replaced.
        QTest::newRow("name cleaned") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"name", "Li\tving\nroom\x7f"}})
                                      << bar("DV12345", "", kFallback, "Livingroom", 1);
        QTest::newRow("name of 100 cut to 80") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"name", QString(100, QLatin1Char('n'))}})
                                               << bar("DV12345", "", kFallback, QString(80, QLatin1Char('n')), 1);
        // Each emoji takes two UTF-16 units, so 81 of them are cut to 80 emoji, 160 units. The
        // limit counts characters and never splits a pair.
        QTest::newRow("name counts characters, not halves")
            << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"name", QStringLiteral("\U0001F600").repeated(81)}})
            << bar("DV12345", "", kFallback, QStringLiteral("\U0001F600").repeated(80), 1);
        // A version over 32 characters is cut to 32, and a numeric version becomes its text, as in
        // 2.5.
        QTest::newRow("version cut to 32") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ver", QString(40, QLatin1Char('9'))}})
                                           << bar("DV12345", QByteArray(32, '9').constData(), kFallback, "", 1);
        QTest::newRow("version as number") << reply({{"serialNo", "DV12345"}, {"tcpPort", 1}, {"ver", 2.5}}) << bar("DV12345", "2.5", kFallback, "", 1);
        QTest::newRow("array") << QByteArray("[1]") << none;
        QTest::newRow("not json") << QByteArray("DV12345 7431") << none;
    }
    // Each datagram is parsed with kFallback as the address to use when the reply has none that is
    // usable.
    void parse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(std::optional<DiveVez>, bar);
        QCOMPARE(Discovery::parse(datagram, kFallback), bar);
    }

    // Random and mangled datagrams are refused or read, never anything worse.
    void parseRandomDatagrams()
    {
        // The fixed seed makes every round repeat exactly, so a failure can be reproduced.
        QRandomGenerator random(5319);
        const QByteArray good = reply({{"serialNo", "DV12345"}, {"tcpPort", 7431}, {"name", "Desk"}, {"ver", "1"}, {"ip", "192.0.2.1"}});
        for (int round = 0; round < 20000; ++round) {
            QByteArray datagram = good;
            // Odd rounds are 0 to 599 random bytes; even rounds overwrite 1 to 5 random bytes of a
            // valid reply, which keeps most of its structure.
            if (round % 2) {
                datagram = QByteArray(random.bounded(0, 600), Qt::Uninitialized);
                for (char &c : datagram)
                    c = char(random.bounded(256));
            } else {
                for (int flips = random.bounded(1, 6); flips > 0; --flips)
                    datagram[random.bounded(int(datagram.size()))] = char(random.bounded(256));
            }
            // Whatever is accepted must stay inside parse's limits: serial 4 to 64, port 1 to
            // 65535, and name at most 160 UTF-16 units, which is 80 characters of two units each.
            if (const auto bar = Discovery::parse(datagram, kFallback)) {
                QVERIFY(bar->serialNo.size() >= 4 && bar->serialNo.size() <= 64);
                QVERIFY(bar->tcpPort > 0 && bar->tcpPort <= 65535);
                QVERIFY(bar->name.size() <= 160);
            }
        }
    }

    void broadcastAddresses()
    {
        using Entry = Discovery::InterfaceEntry;
        const QHostAddress lan(QStringLiteral("192.0.2.255"));
        const QHostAddress other(QStringLiteral("198.51.100.255"));
        const QList<Entry> interfaces{
            {true, true, false, QHostAddress(QStringLiteral("192.0.2.10")), lan},
            {true, true, true, QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("127.255.255.255"))},
            {false, true, false, QHostAddress(QStringLiteral("203.0.113.4")), QHostAddress(QStringLiteral("203.0.113.255"))},
            {true, false, false, QHostAddress(QStringLiteral("203.0.113.5")), QHostAddress(QStringLiteral("203.0.113.255"))},
            {true, true, false, QHostAddress(QStringLiteral("fe80::1")), QHostAddress()},
            {true, true, false, QHostAddress(QStringLiteral("198.51.100.3")), QHostAddress(QHostAddress::AnyIPv4)},
            {true, true, false, QHostAddress(QStringLiteral("198.51.100.4")), other},
            {true, true, false, QHostAddress(QStringLiteral("192.0.2.11")), lan}, // a second interface on the same network
        };
        QCOMPARE(Discovery::broadcastAddresses(interfaces), (QList<QHostAddress>{lan, other}));

        const QHostAddress limited(QHostAddress::Broadcast);
        // The limited broadcast goes last even when given first, the others keep their order, and
        // an empty list still yields the limited broadcast alone.
        QCOMPARE(Discovery::scanTargets({limited, lan, other}), (QList<QHostAddress>{lan, other, limited}));
        QCOMPARE(Discovery::scanTargets({}), QList<QHostAddress>{limited});
    }

    void scanGathersBarsSortedByName()
    {
        FakeBarDiscovery responder;
        // Two replies share serial SER0001 and the later one, "Kitchen"/"new", replaces the
        // earlier. The hyphenated serial and the echoed request are refused, so "Aaa" never sorts
        // first.
        responder.setReplies({
            reply({{"serialNo", "SER0001"}, {"tcpPort", 7431}, {"name", "kitchen"}, {"ver", "old"}}),
            reply({{"serialNo", "SER0002"}, {"tcpPort", 7431}, {"name", "Office"}, {"ip", "192.0.2.77"}}),
            reply({{"serialNo", "bad-serial"}, {"tcpPort", 7431}, {"name", "Aaa"}}),
            reply({{"serialNo", "SER0001"}, {"tcpPort", 7431}, {"name", "Kitchen"}, {"ver", "new"}}),
            QByteArray("{\"act\":\"discover\"}"),
        });
        const auto scan = TestTask::finish(Discovery::listen(0.3, loopbackTo(responder)));
        const QList<DiveVez> bars = scan.value.value();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.at(0), DiveVez(QStringLiteral("SER0001"), QStringLiteral("new"), QStringLiteral("127.0.0.1"), QStringLiteral("Kitchen"), 7431));
        QCOMPARE(bars.at(1).name, QStringLiteral("Office"));
        QCOMPARE(bars.at(1).ip, QStringLiteral("192.0.2.77"));
        // The first datagram the responder saw must be the request text Discovery builds.
        QCOMPARE(responder.received().first(), Discovery::requestDatagram());
    }

    void scanResendsEveryTwoSeconds()
    {
        ScopedTimeScale fast(0.05); // resend every 100 ms, scan 5 s -> 250 ms
        FakeBarDiscovery responder;
        QElapsedTimer clock;
        clock.start();
        // With no replies the scan still succeeds, with an empty list, not an error.
        const auto scan = TestTask::finish(Discovery::listen(5, loopbackTo(responder)));
        QVERIFY(scan.value && scan.value->isEmpty());
        // 245 rather than 250 leaves room for timer slack.
        QVERIFY2(clock.elapsed() >= 245, qPrintable(QString::number(clock.elapsed())));
        // The short wait lets a late resend arrive before the requests are counted.
        QTest::qWait(20);
        // 250 ms with a resend every 100 ms gives about two or three requests; up to four allows
        // for jitter.
        QVERIFY2(responder.received().size() >= 2 && responder.received().size() <= 4, qPrintable(QString::number(responder.received().size())));
        // The request is the same text that the "own request" row shows parse refusing as a reply.
        QCOMPARE(responder.received().first(), QByteArray("{\"act\":\"discover\"}"));
    }

    void scanWithoutTimeSendsNothing()
    {
        FakeBarDiscovery responder;
        // A duration of 0 finishes at once with an empty list, and the wait after it confirms that
        // no request was sent late.
        const auto scan = TestTask::finish(Discovery::listen(0, loopbackTo(responder)));
        QCOMPARE(scan.value, std::optional<QList<DiveVez>>(QList<DiveVez>()));
        QTest::qWait(50);
        QVERIFY(responder.received().isEmpty());
    }

    void twoScansShareThePort()
    {
        FakeBarDiscovery responder;
        responder.setReplies({reply({{"serialNo", "SER0001"}, {"tcpPort", 7431}})});
        // Pick a free port, then let two scans bind it at once.
        QUdpSocket probe;
        // Binding to port 0 and reading localPort finds a free port; closing the socket frees it
        // for both scans.
        probe.bind(QHostAddress::LocalHost, 0);
        Discovery::Options options = loopbackTo(responder);
        options.listenPort = probe.localPort();
        probe.close();
        const auto first = TestTask::start(Discovery::listen(0.3, options));
        const auto second = TestTask::start(Discovery::listen(0.3, options));
        QTRY_VERIFY(first->done && second->done);
        // One reply is offered, so only one of the two scans has to receive it.
        QVERIFY(!first->value->isEmpty() || !second->value->isEmpty());
        // At least two requests arrive, each from listenPort, so both scans sent from the shared
        // port, not from one of their own.
        QVERIFY(responder.senderPorts().size() >= 2);
        for (quint16 port : responder.senderPorts())
            QCOMPARE(port, options.listenPort);
    }

    void probeGivesTheFirstBar()
    {
        FakeBarDiscovery responder;
        // The first reply has no serial and is refused. The second is taken although its ip is not
        // an address, and the probed address replaces it; the third is never used.
        responder.setReplies({
            QByteArray("{\"tcpPort\":7431}"),
            reply({{"serialNo", "SER0009"}, {"tcpPort", 7431}, {"name", "first"}, {"ip", "not an address"}}),
            reply({{"serialNo", "SER0010"}, {"tcpPort", 7431}, {"name", "second"}}),
        });
        Discovery::Options options = loopbackTo(responder);
        // Probes one address and waits up to 3 seconds; the outer optional is the task's value,
        // the inner one the bar found.
        const auto found = TestTask::finish(Discovery::probe(QStringLiteral("127.0.0.1"), 3, options));
        QVERIFY(found.value && *found.value);
        QCOMPARE((*found.value)->name, QStringLiteral("first"));
        QCOMPARE((*found.value)->ip, QStringLiteral("127.0.0.1"));
        // Only one request is sent, because the probe stops at the first bar it accepts.
        QCOMPARE(responder.received().size(), 1);
    }

    void probeOfSilence()
    {
        ScopedTimeScale fast(0.1); // resend every 60 ms, wait 3 s -> 300 ms
        FakeBarDiscovery responder;
        QElapsedTimer clock;
        clock.start();
        const auto found = TestTask::finish(Discovery::probe(QStringLiteral("127.0.0.1"), 3, loopbackTo(responder)));
        // Silence is not an error: the task gives a value holding no bar.
        QCOMPARE(found.value, std::optional<std::optional<DiveVez>>(std::in_place));
        // 295 rather than 300 leaves room for timer slack.
        QVERIFY2(clock.elapsed() >= 295, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(20);
        // 300 ms with a resend every 60 ms gives about five requests; 3 to 6 allows for jitter.
        QVERIFY2(responder.received().size() >= 3 && responder.received().size() <= 6, qPrintable(QString::number(responder.received().size())));
    }

    void probeOfNoAddress_data()
    {
        QTest::addColumn<QString>("ip");
        // Only a full dotted four-part address is probed; a host name, IPv6, the short form, an
        // empty string and trailing text are all refused.
        QTest::newRow("name") << "bar.local";
        QTest::newRow("ipv6") << "::1";
        QTest::newRow("short form") << "127.1";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing text") << "127.0.0.1 x";
    }
    void probeOfNoAddress()
    {
        QFETCH(QString, ip);
        FakeBarDiscovery responder;
        QElapsedTimer clock;
        clock.start();
        const auto found = TestTask::finish(Discovery::probe(ip, 3, loopbackTo(responder)));
        QCOMPARE(found.value, std::optional<std::optional<DiveVez>>(std::in_place));
        // Such an address gives an empty result at once, well under the 3-second wait, and the
        // later check shows that no request was sent.
        QVERIFY(clock.elapsed() < 200);
        QTest::qWait(30);
        QVERIFY(responder.received().isEmpty());
    }
};

QUILLMOR_TEST(DiscoveryTest)
#include "DiscoveryTest.moc"
