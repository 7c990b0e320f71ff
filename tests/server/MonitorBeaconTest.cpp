/*
 * Checks the monitor beacon: its HMAC-SHA256 signature against a value computed outside the code,
 * the fields of its JSON payload, payloads left unsigned for keys that are not exactly 64 hex
 * digits, and the UDP datagrams it sends. A loopback socket stands in for the bar, and each beacon
 * is given that socket's port as its broadcast target, so one socket sees both the broadcast and
 * the direct datagram. received() collects datagrams under a time limit.
 */
#include "server/MonitorBeacon.h"
#include "support/TestMetaTypes.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>


namespace {
// A 64-digit hex key; the signature test shows that its letter case does not change the result.
const QString kKey = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QString kBase = QStringLiteral("http://192.168.1.5:7432");
// openssl dgst -sha256 -mac HMAC -macopt hexkey:<kKey> over "quillmor-beacon|http://192.168.1.5:7432|1773480413"
const QString kPinned = QStringLiteral("76208dfdd89af8bd9cdc155c65e0c79f035c11bc0a81bfc122b70f5eb635ef7e");
// The timestamp signed together with kBase to give kPinned; the payload test depends on FakeClock
// starting here.
constexpr qint64 kTs = 1773480413; // FakeClock's start, 2026-03-14 09:26:53 UTC

// Waits up to 2 s for the expected number of datagrams, polling in 100 ms steps, then gives 50 ms
// more so surplus datagrams are counted and a count check can catch them.
QList<QByteArray> received(QUdpSocket &socket, int expected)
{
    QList<QByteArray> out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < expected && clock.elapsed() < 2000) {
        // Going round again re-checks the 2 s limit instead of blocking.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(100))
            continue;
        while (socket.hasPendingDatagrams())
            out.append(socket.receiveDatagram().data());
    }
    // Anything more that is already on its way.
    if (socket.waitForReadyRead(50)) {
        while (socket.hasPendingDatagrams())
            out.append(socket.receiveDatagram().data());
    }
    return out;
}
} // namespace

class MonitorBeaconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Pins the signature, shows the key is read without regard to case, and shows a one-second
    // change in the timestamp changes it.
    void signatureMatchesAnOutsideComputation()
    {
        QCOMPARE(MonitorBeacon::signature(kBase, kTs, kKey), OptionalText(kPinned));
        QCOMPARE(MonitorBeacon::signature(kBase, kTs, kKey.toUpper()), OptionalText(kPinned));
        QCOMPARE(MonitorBeacon::signature(kBase, kTs + 1, kKey) == OptionalText(kPinned), false);
    }

    // The payload carries version 3, the base, the base with "/monitor" appended, the timestamp in
    // seconds and the signature.
    void signedPayload()
    {
        FakeClock clock;
        const QJsonObject object = MonitorBeacon::payload(kBase, kKey, clock.now());
        QCOMPARE(object, (QJsonObject{
                             {QStringLiteral("quillmor"), QStringLiteral("monitor")},
                             {QStringLiteral("v"), 3},
                             {QStringLiteral("base"), kBase},
                             {QStringLiteral("url"), kBase + QStringLiteral("/monitor")},
                             {QStringLiteral("ts"), kTs},
                             {QStringLiteral("sig"), kPinned},
                         }));
    }

    // Keys one byte short, one byte long, with non-hex letters, or with a leading plus sign are
    // all refused.
    void unusableKeysLeaveItUnsigned_data()
    {
        QTest::addColumn<OptionalText>("key");
        QTest::newRow("none") << OptionalText();
        QTest::newRow("empty") << OptionalText(QString());
        QTest::newRow("62 characters") << OptionalText(kKey.left(62));
        QTest::newRow("66 characters") << OptionalText(kKey + QStringLiteral("00"));
        QTest::newRow("letters beyond f") << OptionalText(kKey.left(62) + QStringLiteral("gg"));
        // A plus sign must not pass as part of a hex number.
        QTest::newRow("sign inside") << OptionalText(QStringLiteral("+f") + kKey.mid(2));
    }
    void unusableKeysLeaveItUnsigned()
    {
        QFETCH(OptionalText, key);
        const QJsonObject object = MonitorBeacon::payload(kBase, key, QDateTime::fromSecsSinceEpoch(kTs));
        // QJsonObject lists its keys sorted, and "sig" and "ts" must both be absent.
        QCOMPARE(object.keys(), (QStringList{"base", "quillmor", "url", "v"}));
        // A present but unusable key also makes signature() itself give nothing.
        if (key)
            QCOMPARE(MonitorBeacon::signature(kBase, kTs, *key), std::nullopt);
    }

    // A numeric IPv4 bar address adds a direct datagram to the broadcast; a host name or the short
    // form "127.1" is skipped, leaving only the broadcast.
    void sendsToBroadcastAndBar_data()
    {
        QTest::addColumn<OptionalText>("to");
        QTest::addColumn<int>("datagrams");
        QTest::newRow("bar's address") << OptionalText(QStringLiteral("127.0.0.1")) << 2;
        QTest::newRow("no bar address") << OptionalText() << 1;
        QTest::newRow("host name skipped") << OptionalText(QStringLiteral("localhost")) << 1;
        QTest::newRow("short form skipped") << OptionalText(QStringLiteral("127.1")) << 1;
    }
    void sendsToBroadcastAndBar()
    {
        FakeClock clock;
        QUdpSocket bar;
        QVERIFY(bar.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // The "broadcast" goes to loopback in tests.
        const MonitorBeacon beacon(bar.localPort(), QHostAddress(QHostAddress::LocalHost));
        QFETCH(OptionalText, to);
        QVERIFY(beacon.send(kBase, to, kKey));
        QFETCH(int, datagrams);
        const QList<QByteArray> got = received(bar, datagrams);
        QCOMPARE(got.size(), datagrams);
        for (const QByteArray &bytes : got) {
            // Each datagram is one JSON document with no newline.
            QVERIFY(!bytes.contains('\n'));
            const QJsonObject object = QJsonDocument::fromJson(bytes).object();
            QCOMPARE(object.value(QStringLiteral("sig")).toString(), kPinned);
            QCOMPARE(object.value(QStringLiteral("url")).toString(), QStringLiteral("http://192.168.1.5:7432/monitor"));
        }
    }

    // send() counts as sent when any datagram goes out; here the broadcast cannot go out, so only
    // the direct datagram arrives.
    void directSendAloneCounts()
    {
        QUdpSocket bar;
        QVERIFY(bar.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // A broadcast target that cannot be used: only the direct datagram goes out.
        const MonitorBeacon broken(bar.localPort(), QHostAddress(QHostAddress::LocalHostIPv6));
        // With no key the datagram carries the unsigned fields.
        QVERIFY(broken.send(kBase, QStringLiteral("127.0.0.1"), std::nullopt));
        const QList<QByteArray> datagrams = received(bar, 1);
        QCOMPARE(datagrams.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(datagrams.first()).object().keys(), (QStringList{"base", "quillmor", "url", "v"}));
        // With neither a usable broadcast nor a bar address nothing goes out, and send() reports
        // false.
        QVERIFY(!broken.send(kBase, std::nullopt, std::nullopt));
    }
};

QUILLMOR_TEST(MonitorBeaconTest)
#include "MonitorBeaconTest.moc"
