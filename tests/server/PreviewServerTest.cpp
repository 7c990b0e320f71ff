/*
 * Drives a PreviewServer bound to the loopback address over real TCP. Each test builds a fixture,
 * starts the server on the port it reports and publishes byte bodies under names with a content
 * type. It then sends raw request heads through Wire::exchange and compares the exact reply bytes
 * and the log lines. The first log line after start is the listening notice, so most checks drop
 * it with mid(1). Expected replies are built with MonitorServer::responseHead, so both servers
 * must share one head format.
 */
#include "server/PreviewServer.h"
#include "server/ServerTestKit.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTest>

namespace {
// The server keeps a pointer to log.log, so log is declared first: members are destroyed in
// reverse order, which removes the server before the log it writes to.
struct PreviewFixture {
    TestLog log;
    std::unique_ptr<PreviewServer> server;

    explicit PreviewFixture(const QString &procRoot = QString())
    {
        PreviewServer::Options options;
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.log = &log.log;
        options.procRoot = procRoot;
        // The server is only built here; tests call start() before any exchange, and url() answers
        // nullopt until then.
        server = std::make_unique<PreviewServer>(options);
    }
    quint16 start()
    {
        const PreviewServer::Started started = server->start();
        // qFatal ends the whole test run, since no later check means anything without a listening
        // server.
        if (!started.ok())
            qFatal("preview server did not start: %s", qPrintable(started.error));
        return started.port;
    }
};

// length is passed apart from body, so HEAD rows can expect the full Content-Length with no bytes
// after the head.
QByteArray answer(const QByteArray &status, const QByteArray &type, qsizetype length, const QByteArray &body)
{
    return MonitorServer::responseHead(QString::fromUtf8(status), QString::fromUtf8(type), length) + body;
}
} // namespace

class PreviewServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        // Each row holds the raw request, the exact reply and the one log line written for it.
        // Known names answer 200, and the log gives the byte count. Unknown names, and names whose
        // escape fails to decode, answer 404 with a nine-byte "not found" body. HEAD keeps status
        // and length but drops the body.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("logged");
        // One escaped byte plus nine characters makes ten bytes, hence Content-Length 10 and "(10
        // B)" in the log.
        const QByteArray png = "\x89PNG-bytes";
        QTest::newRow("GET") << Wire::head("GET /cover.png HTTP/1.1", {"Host: 127.0.0.1"})
                             << answer("200 OK", "image/png", png.size(), png) << "HTTP preview server \u2190 GET /cover.png 200 (10 B)";
        // Extra leading slashes are dropped before lookup, so //cover.png still finds cover.png,
        // while the log keeps the target as sent.
        QTest::newRow("several leading slashes") << Wire::head("GET //cover.png HTTP/1.1")
                                                 << answer("200 OK", "image/png", png.size(), png) << "HTTP preview server \u2190 GET //cover.png 200 (10 B)";
        QTest::newRow("escaped space") << Wire::head("GET /a%20b HTTP/1.1") << answer("200 OK", "text/plain", 5, "space")
                                       << "HTTP preview server \u2190 GET /a%20b 200 (5 B)";
        QTest::newRow("HEAD: type and size, no bytes") << Wire::head("HEAD /cover.png HTTP/1.1")
                                                       << answer("200 OK", "image/png", png.size(), {}) << "HTTP preview server \u2190 HEAD /cover.png 200 (10 B)";
        QTest::newRow("POST") << Wire::head("POST /cover.png HTTP/1.1") << answer("405 Method Not Allowed", "text/plain", 0, {})
                              << "HTTP preview server \u2190 POST /cover.png 405";
        QTest::newRow("unknown name") << Wire::head("GET /other.png HTTP/1.1") << answer("404 Not Found", "text/plain", 9, "not found")
                                      << "HTTP preview server \u2190 GET /other.png 404";
        QTest::newRow("HEAD of unknown name") << Wire::head("HEAD /other.png HTTP/1.1") << answer("404 Not Found", "text/plain", 9, {})
                                              << "HTTP preview server \u2190 HEAD /other.png 404";
        QTest::newRow("bad escape gives no name") << Wire::head("GET /a%2 HTTP/1.1") << answer("404 Not Found", "text/plain", 9, "not found")
                                                  << "HTTP preview server \u2190 GET /a%2 404";
        // A Host value that is a name rather than a numeric address gets 421 with an empty body,
        // and the reason is logged.
        QTest::newRow("machine name as Host") << Wire::head("GET /cover.png HTTP/1.1", {"Host: mac.local"})
                                              << answer("421 Misdirected Request", "text/plain", 0, {})
                                              << "HTTP preview server \u2190 GET /cover.png 421 (Host is not an address)";
    }
    void answers()
    {
        PreviewFixture f;
        const quint16 port = f.start();
        // Publishing after start still takes effect for the next request; the second name holds a
        // space and is found through the decoded target /a%20b.
        f.server->publish("\x89PNG-bytes", QStringLiteral("cover.png"), QStringLiteral("image/png"));
        f.server->publish("space", QStringLiteral("a b"), QStringLiteral("text/plain"));
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QCOMPARE(Wire::exchange(port, request), answer);
        QFETCH(QString, logged);
        QCOMPARE(f.log.lines().mid(1), QStringList{logged});
    }

    void publishingAndAddresses()
    {
        PreviewFixture f;
        // Before start there is no port, so no URL can be built.
        QCOMPARE(f.server->url(QStringLiteral("cover.png"), QStringLiteral("127.0.0.1")), std::nullopt);
        const quint16 port = f.start();
        QVERIFY(port != 0);
        QCOMPARE(f.server->start().port, port); // already listening: the same port at once
        QCOMPARE(f.log.lines(), QStringList{QStringLiteral("-- preview server listening on :%1").arg(port)});
        // The name goes into the URL as given, space included; only the host and the port are
        // filled in.
        QCOMPARE(f.server->url(QStringLiteral("a b.png"), QStringLiteral("127.0.0.1")),
                 std::optional<QString>(QStringLiteral("http://127.0.0.1:%1/a b.png").arg(port)));
        // A host name instead of a numeric address gives no URL, matching the Host rule that
        // answers 421.
        QCOMPARE(f.server->url(QStringLiteral("x"), QStringLiteral("bar.local")), std::nullopt);

        f.server->publish("one", QStringLiteral("f"), QStringLiteral("text/plain"));
        // Publishing a name again replaces its body, so the request then sees "two".
        f.server->publish("two", QStringLiteral("f"), QStringLiteral("text/plain"));
        QCOMPARE(Wire::body(Wire::exchange(port, Wire::head("GET /f"))), QByteArray("two"));
        f.server->unpublish(QStringLiteral("f"));
        // Unpublishing a name that was never published is allowed; the test only requires it not
        // to disturb the following request.
        f.server->unpublish(QStringLiteral("never"));
        QCOMPARE(Wire::statusLine(Wire::exchange(port, Wire::head("GET /f"))), QByteArray("HTTP/1.1 404 Not Found"));
    }

    void loopbackCallerOfAnotherUserIsClosedAtAccept()
    {
        QTemporaryDir emptyProc; // the caller's socket is nowhere to be found: not ours
        // With an empty directory as procRoot the server finds no socket entry for the caller. It
        // treats the loopback connection as another user's and closes it without a reply, so
        // exchange returns no bytes.
        PreviewFixture f(emptyProc.path());
        const quint16 port = f.start();
        f.server->publish("x", QStringLiteral("x"), QStringLiteral("text/plain"));
        QCOMPARE(Wire::exchange(port, Wire::head("GET /x")), QByteArray());
        // QTRY_COMPARE polls, because the refusal line need not be in the log yet when the client
        // sees the close.
        QTRY_COMPARE(f.log.lines().mid(1),
                     QStringList{QStringLiteral("HTTP preview server \u2190 refused a connection from 127.0.0.1 (another user's connection)")});
    }
};

QUILLMOR_TEST(PreviewServerTest)
#include "PreviewServerTest.moc"
