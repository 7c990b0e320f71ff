/*
 * Tests DiveVezClient's TLS connect against an in-process FakeBar. It covers pinning by
 * certificate fingerprint in either letter case, refusal before any byte is sent when the pin
 * differs or is empty, and acceptance when there is no pin. It also covers refusal of a TLS
 * 1.1-only peer, a handshake timeout, close() during connect, a port where nobody listens, the
 * rule that frames need an open connection, and the TCP options set on the client's socket.
 * TestTask drives the client's coroutines to an end, and WireLogCapture records the client's wire
 * log.
 */
#include "protocol/DiveVezClient.h"
#include "support/LoopbackHttpStub.h"
#include "support/FakeBar.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QDir>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Builds a client for the fake bar's host and port; std::nullopt means no pin at all.
std::unique_ptr<DiveVezClient> clientFor(const FakeBar &bar, std::optional<QString> pin)
{
    return std::make_unique<DiveVezClient>(FakeBar::host(), std::move(pin), bar.port());
}

// A port on the loopback address with nobody listening.
// The descriptor of this process's TCP socket bound to `port` on its side.
int socketWithLocalPort(quint16 port)
{
    // Walks the descriptors listed under /proc/self/fd and asks each one for its local address.
    // getsockname fails for descriptors that are not sockets, and those are skipped, as are
    // non-IPv4 sockets. The first match is returned, or -1 if there is none.
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = entry.fileName().toInt();
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.ss_family != AF_INET)
            continue;
        // sin_port is in network byte order, so it is converted before comparing.
        if (ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port) == port)
            return fd;
    }
    return -1;
}

int intOption(int fd, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    // Gives the option's integer value, or -1 when getsockopt fails.
    return ::getsockopt(fd, level, option, &value, &length) == 0 ? value : -1;
}

} // namespace

class ClientConnectTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pinMatchesInEitherCase_data()
    {
        QTest::addColumn<bool>("lowerCase");
        QTest::newRow("upper") << false;
        QTest::newRow("lower") << true;
    }
    void pinMatchesInEitherCase()
    {
        QFETCH(bool, lowerCase);
        WireLogCapture wire;
        FakeBar bar;
        const QString fingerprint = bar.identity().fingerprint;
        // The lower-case row shows that the pin comparison ignores letter case, while the
        // presented fingerprint is still reported in the bar's own form.
        auto client = clientFor(bar, lowerCase ? fingerprint.toLower() : fingerprint);
        const auto connected = TestTask::finish(client->connect());
        QVERIFY2(connected.value, qPrintable(connected.errorText()));
        QCOMPARE(client->presentedCertSHA256(), std::optional<QString>(fingerprint));
        QVERIFY(!client->certMismatch());
        // Connect writes exactly one "--" line, naming the peer, TLS and only the first 16
        // characters of the certificate.
        QCOMPARE(wire.lines(QStringLiteral("--")),
                 QStringList{QStringLiteral("connected 127.0.0.1:%1 (TLS) cert=%2").arg(bar.port()).arg(fingerprint.left(16))});
        QTRY_COMPARE(bar.connectionCount(), 1);
    }

    void otherPinIsRefusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("another bar's certificate") << TestCertificates::barB().fingerprint;
        // An empty pin is still a pin: it is compared and refused, not treated as absent.
        QTest::newRow("empty pin") << QString();
    }
    void otherPinIsRefusedBeforeAnythingIsSent()
    {
        QFETCH(QString, pin);
        WireLogCapture wire;
        FakeBar bar;
        auto client = clientFor(bar, pin);
        const auto connected = TestTask::finish(client->connect());
        QVERIFY(connected.error);
        QCOMPARE(*connected.error, DiderOroError::certPinMismatch(bar.identity().fingerprint, pin));
        // The error text carries the first 16 characters of the presented fingerprint and an
        // ellipsis, never the rest.
        QVERIFY(connected.errorText().contains(bar.identity().fingerprint.left(16) + QChar(0x2026)));
        QVERIFY(!connected.errorText().contains(bar.identity().fingerprint.mid(16)));
        QVERIFY(client->certMismatch());
        QCOMPARE(client->presentedCertSHA256(), std::optional<QString>(bar.identity().fingerprint));

        // The dead connection refuses frames; the token never leaves.
        const auto auth = TestTask::finish(client->authenticate(QStringLiteral("secret")));
        QCOMPARE(auth.error->kind(), DiderOroError::Kind::tlsFailed);
        QTRY_VERIFY(bar.handshakeFailures() > 0);
        QTest::qWait(50);
        QCOMPARE(bar.receivedBytes(), 0);
        QCOMPARE(bar.connectionCount(), 0);
        // No connection was established, so no "--" line was written.
        QVERIFY(wire.lines(QStringLiteral("--")).isEmpty());
        QVERIFY(!client->isClosed());
    }

    void noPinAcceptsAnyCertificate()
    {
        FakeBar bar(TestCertificates::barB());
        auto client = clientFor(bar, std::nullopt);
        const auto connected = TestTask::finish(client->connect());
        QVERIFY2(connected.value, qPrintable(connected.errorText()));
        QCOMPARE(client->presentedCertSHA256(), std::optional<QString>(TestCertificates::barB().fingerprint));
        QVERIFY(!client->certMismatch());
    }

    void tls11OnlyBarIsRefused()
    {
        FakeBar bar;
        bar.setHandshake(FakeBar::Handshake::tls11Only);

        // The bar really speaks TLS 1.1 to a client that allows it.
        QSslSocket old;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(QSsl::AnyProtocol);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setBackendConfigurationOption("MinProtocol", QByteArrayLiteral("TLSv1.1"));
        config.setBackendConfigurationOption("CipherString", QByteArrayLiteral("DEFAULT:@SECLEVEL=0"));
        old.setSslConfiguration(config);
        old.connectToHostEncrypted(FakeBar::host(), bar.port());
        QTRY_VERIFY(old.isEncrypted());
        QCOMPARE(old.sessionProtocol(), QSsl::SslProtocol(1)); // TLS 1.1, whose name is deprecated
        old.abort();

        auto client = clientFor(bar, bar.identity().fingerprint);
        const auto connected = TestTask::finish(client->connect());
        QVERIFY(connected.error);
        QCOMPARE(connected.error->kind(), DiderOroError::Kind::tlsFailed);
        QVERIFY(!connected.error->text().isEmpty());
        QCOMPARE(bar.connectionCount(), 1); // only the check above
    }

    void stalledHandshakeTimesOut()
    {
        ScopedTimeScale fast(0.01); // 10 s -> 100 ms
        FakeBar bar;
        bar.setHandshake(FakeBar::Handshake::stall);
        auto client = clientFor(bar, bar.identity().fingerprint);
        QElapsedTimer clock;
        clock.start();
        const auto connected = TestTask::finish(client->connect());
        QVERIFY(connected.error);
        // The message still says 10s although the scaled wait is about 100 ms, so the text uses
        // the unscaled figure.
        QCOMPARE(connected.errorText(), QStringLiteral("TLS handshake failed: connect timed out after 10s"));
        // The 95 ms floor leaves room for timer rounding below the scaled 100 ms.
        QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(client->presentedCertSHA256(), std::nullopt);
    }

    void closeDuringConnect()
    {
        FakeBar bar;
        bar.setHandshake(FakeBar::Handshake::stall);
        auto client = clientFor(bar, bar.identity().fingerprint);
        const auto connecting = TestTask::start(client->connect());
        QTest::qWait(20);
        // The bar stalls the handshake, so connect is still pending when close() is called.
        QVERIFY(!connecting->done);
        client->close();
        QTRY_VERIFY(connecting->done);
        // close() ends the pending connect with notConnected and leaves the client closed.
        QCOMPARE(connecting->error, std::optional<DiderOroError>(DiderOroError::notConnected()));
        QVERIFY(client->isClosed());
    }

    void nobodyListening()
    {
        // With nobody listening, the failure is still reported as tlsFailed, and its text carries
        // the refusal.
        DiveVezClient client(FakeBar::host(), std::nullopt, LoopbackHttpStub::closedPort());
        const auto connected = TestTask::finish(client.connect());
        QVERIFY(connected.error);
        QCOMPARE(connected.error->kind(), DiderOroError::Kind::tlsFailed);
        QVERIFY2(connected.errorText().contains(QLatin1String("refused")), qPrintable(connected.errorText()));
    }

    void sendingNeedsAConnection()
    {
        FakeBar bar;
        auto fresh = clientFor(bar, bar.identity().fingerprint);
        // fire before connect fails with notConnected. After close(), both fire and connect fail
        // with notConnected, so a closed client cannot connect again.
        QCOMPARE(TestTask::finish(fresh->fire(Proto::actGetDevice)).error, DiderOroError::notConnected());
        QCOMPARE(TestTask::finish(fresh->connect()).error, std::nullopt);
        fresh->close();
        QCOMPARE(TestTask::finish(fresh->fire(Proto::actGetDevice)).error, DiderOroError::notConnected());
        QCOMPARE(TestTask::finish(fresh->connect()).error, DiderOroError::notConnected());
    }

    void socketOptions_data()
    {
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("short-lived connection") << false;
        QTest::newRow("long-lived connection") << true;
    }
    void socketOptions()
    {
        QFETCH(bool, keepAlive);
        FakeBar bar;
        auto client = clientFor(bar, bar.identity().fingerprint);
        client->setKeepAlive(keepAlive);
        QVERIFY(TestTask::finish(client->connect()).value);
        QTRY_COMPARE(bar.connectionCount(), 1);
        // The bar's peer port is the client's local port, and both ends live in this process, so
        // this finds the client's own descriptor.
        const int fd = socketWithLocalPort(bar.lastConnection()->peerPort());
        QVERIFY(fd >= 0);
        // TCP_NODELAY is on in both rows, whatever the keep-alive setting.
        QCOMPARE(intOption(fd, IPPROTO_TCP, TCP_NODELAY) != 0, true);
        QCOMPARE(intOption(fd, SOL_SOCKET, SO_KEEPALIVE) != 0, keepAlive);
        if (keepAlive) {
            // 30 s idle plus 3 probes 10 s apart gives 30 + 3 × 10 = 60 s, which matches the 60000
            // ms user timeout.
            QCOMPARE(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 30);
            QCOMPARE(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
            QCOMPARE(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
            QCOMPARE(intOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
        }
    }
};

QUILLMOR_TEST(ClientConnectTest)
#include "ClientConnectTest.moc"
