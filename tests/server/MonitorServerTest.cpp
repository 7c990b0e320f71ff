/*
 * End-to-end checks of MonitorServer over real loopback connections, using MonitorFixture and the
 * Wire helpers. They cover routing of GET and HEAD to the page hook and of marked POSTs to the
 * action hook, the Host and method rules, how targets are cleaned and log lines escaped, head size
 * and idle limits, connection caps and refusal logging, start and stop, and running hooks on the
 * main thread under a time-out. Recorder captures what the hooks were given, and expectedAnswer
 * builds whole expected answers from the server's own responseHead. Each test starts its own
 * fixture, so log lines and counters start empty apart from the listening line.
 */
#include "server/ServerTestKit.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/socket.h>

namespace {
// A numeric address with port, which the Host rule accepts.
const QByteArray kHost = "Host: 127.0.0.1:7432";

// Records the paths the hooks were given and answers with them.
struct Recorder {
    // Hooks run on server threads while the test thread reads, so paths is only touched under this
    // lock.
    QMutex lock;
    QStringList paths;

    // The tag tells the page hook and the action hook apart in both the record and the answer;
    // paths under /none get no answer, which the server turns into a 404.
    MonitorServer::Route route(const QString &tag)
    {
        return [this, tag](const QString &path) -> std::optional<MonitorServer::Response> {
            {
                QMutexLocker locker(&lock);
                paths.append(tag + QLatin1Char(' ') + path);
            }
            if (path.startsWith(QLatin1String("/none")))
                return std::nullopt;
            return MonitorServer::Response::text(tag + QLatin1Char(':') + path, QStringLiteral("text/plain; charset=utf-8"));
        };
    }
    // Returns and clears the record, so a check sees only the calls since the last one.
    QStringList taken()
    {
        QMutexLocker locker(&lock);
        return std::exchange(paths, {});
    }
};

// Without the body the length in the head still counts it, which is how a HEAD answer looks.
QByteArray expectedAnswer(const QByteArray &status, const QByteArray &type, const QByteArray &body, bool withBody = true)
{
    return MonitorServer::responseHead(QString::fromUtf8(status), QString::fromUtf8(type), body.size()) + (withBody ? body : QByteArray());
}
} // namespace

class MonitorServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("hooked"); // what the hooks were given
        QTest::addColumn<QStringList>("logged");

        const QByteArray plain = "text/plain";
        const QByteArray hooked = "text/plain; charset=utf-8";
        // GETs of data.json paths that succeed are not logged, while other paths are.
        QTest::newRow("page data")
            << Wire::head("GET /x/data.json HTTP/1.1", {"Host: 192.168.1.20:7432"})
            << expectedAnswer("200 OK", hooked, "get:/x/data.json") << QStringList{"get /x/data.json"} << QStringList();
        // HEAD goes to the page hook, keeps Content-Length, and drops the body.
        QTest::newRow("HEAD keeps the length, drops the body")
            << Wire::head("HEAD /music/art.jpg HTTP/1.1", {kHost})
            << expectedAnswer("200 OK", hooked, "get:/music/art.jpg", false) << QStringList{"get /music/art.jpg"}
            << QStringList{"HTTP monitor \u2190 HEAD /music/art.jpg 200 OK"};
        // A host name is refused with 421 and an empty body, and no hook is called.
        QTest::newRow("machine name as Host")
            << Wire::head("GET /x/data.json HTTP/1.1", {"Host: studio.local:7432"})
            << expectedAnswer("421 Misdirected Request", plain, "") << QStringList()
            << QStringList{"HTTP monitor \u2190 GET /x/data.json 421 (Host is not an address)"};
        // With a bad Host the answer is 421 even though the lower-case method and the missing
        // version would also be refused.
        QTest::newRow("Host rule before method")
            << Wire::head("get /x", {"Host: studio.local"})
            << expectedAnswer("421 Misdirected Request", plain, "") << QStringList()
            << QStringList{"HTTP monitor \u2190 get /x 421 (Host is not an address)"};
        // Methods are case-sensitive; the 405 goes unlogged here.
        QTest::newRow("lower-case method")
            << Wire::head("get /x HTTP/1.1", {kHost}) << expectedAnswer("405 Method Not Allowed", plain, "") << QStringList() << QStringList();
        // A POST without the marker header is refused with 403 and a body that names the header.
        QTest::newRow("POST without marker")
            << Wire::head("POST /walk/start HTTP/1.1", {kHost})
            << expectedAnswer("403 Forbidden", plain, "actions need the X-Quillmor header") << QStringList()
            << QStringList{"HTTP monitor \u2190 POST /walk/start 403 Forbidden"};
        // The marker's value is matched without regard to case.
        QTest::newRow("POST with marker in capitals")
            << Wire::head("POST /walk/start HTTP/1.1", {kHost, "X-Quillmor: ACTION"})
            << expectedAnswer("200 OK", hooked, "post:/walk/start") << QStringList{"post /walk/start"}
            << QStringList{"HTTP monitor \u2190 POST /walk/start 200 OK"};
        // A head with no Host header is accepted; %2F is decoded before the hook sees the path,
        // the query is dropped, and the log keeps the raw target without the query.
        QTest::newRow("escape and query")
            << Wire::head("GET /a%2Fb?x=1 HTTP/1.1") << expectedAnswer("200 OK", hooked, "get:/a/b") << QStringList{"get /a/b"}
            << QStringList{"HTTP monitor \u2190 GET /a%2Fb 200 OK"};
        // An escape that is not two hex digits reaches the hook as written.
        QTest::newRow("malformed escape passes unchanged")
            << Wire::head("GET /a%zz HTTP/1.1") << expectedAnswer("200 OK", hooked, "get:/a%zz") << QStringList{"get /a%zz"}
            << QStringList{"HTTP monitor \u2190 GET /a%zz 200 OK"};
        // The explicit length of 10 keeps the embedded NUL; control bytes of the method appear in
        // the log as \x escapes.
        QTest::newRow("controls of a quoted method are escaped")
            << Wire::head(QByteArray("G\x00\x0b\x0c\x1b" "ET /x", 10), {"Host: studio.local"})
            << expectedAnswer("421 Misdirected Request", plain, "") << QStringList()
            << QStringList{"HTTP monitor \u2190 G\\x00\\x0b\\x0c\\x1bET /x 421 (Host is not an address)"};
        // NEL and the Unicode line and paragraph separators reach the hook unchanged but are
        // escaped in the log, while DEL is removed from both.
        QTest::newRow("C1 and separators of a target are escaped")
            << Wire::head("GET /a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d\x7f" "e HTTP/1.1")
            << expectedAnswer("200 OK", hooked, "get:/a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "de")
            << QStringList{QStringLiteral("get /a\u0085b\u2028c\u2029de")}
            << QStringList{"HTTP monitor \u2190 GET /a\\x85b\\u2028c\\u2029de 200 OK"};
        // A refused POST to a data.json path is still logged, unlike a successful GET of one.
        QTest::newRow("a refused poll is logged")
            << Wire::head("POST /tasks/data.json HTTP/1.1", {kHost})
            << expectedAnswer("403 Forbidden", plain, "actions need the X-Quillmor header") << QStringList()
            << QStringList{"HTTP monitor \u2190 POST /tasks/data.json 403 Forbidden"};
        // A C0 control byte is removed from the target before routing and logging.
        QTest::newRow("control character removed")
            << Wire::head("GET /a\x01" "b HTTP/1.1") << expectedAnswer("200 OK", hooked, "get:/ab") << QStringList{"get /ab"}
            << QStringList{"HTTP monitor \u2190 GET /ab 200 OK"};
        // A method with no target is routed as "/".
        QTest::newRow("method alone routes /")
            << QByteArray("GET\r\n\r\n") << expectedAnswer("200 OK", hooked, "get:/") << QStringList{"get /"}
            << QStringList{"HTTP monitor \u2190 GET / 200 OK"};
        // A hook that gives no answer yields 404 "not found", which is logged.
        QTest::newRow("hook answers nothing")
            << Wire::head("GET /none/page HTTP/1.1") << expectedAnswer("404 Not Found", plain, "not found") << QStringList{"get /none/page"}
            << QStringList{"HTTP monitor \u2190 GET /none/page 404 Not Found"};
        // The rule of not logging data.json paths also covers their 404s.
        QTest::newRow("json 404 not logged")
            << Wire::head("GET /none/data.json HTTP/1.1") << expectedAnswer("404 Not Found", plain, "not found")
            << QStringList{"get /none/data.json"} << QStringList();
        // Only the first head is answered; a pipelined second request is ignored.
        QTest::newRow("bytes after the blank line ignored")
            << Wire::head("GET /x/data.json HTTP/1.1") + "GET /other HTTP/1.1\r\n\r\n"
            << expectedAnswer("200 OK", hooked, "get:/x/data.json") << QStringList{"get /x/data.json"} << QStringList();
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        MonitorFixture f;
        Recorder recorder;
        f.server->setRoute(recorder.route(QStringLiteral("get")));
        f.server->setActionRoute(recorder.route(QStringLiteral("post")));

        QFETCH(QByteArray, answer);
        QCOMPARE(Wire::exchange(f.port(), request), answer);
        QFETCH(QStringList, hooked);
        QCOMPARE(recorder.taken(), hooked);
        const QStringList lines = f.log.lines();
        QFETCH(QStringList, logged);
        QCOMPARE(lines.mid(1), logged);
        // The first log line always announces the listening port, which is why the rows compare
        // only what follows it.
        QCOMPARE(lines.value(0), QStringLiteral("-- monitor server listening on :%1").arg(f.port()));
    }

    // A peer key is set, yet the request carries none; the caller passes because the socket tables
    // show its connection belongs to this user.
    void ownLoopbackCallerNeedsNoKey()
    {
        // The real socket tables: the test's own connection belongs to this user.
        MonitorFixture f;
        f.server->setRoute([](const QString &) { return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}}); });
        f.server->setPeerKey(QStringLiteral("secret"));
        const QByteArray answer = Wire::exchange(f.port(), Wire::head("GET /x/data.json HTTP/1.1"));
        QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(Wire::body(answer), QByteArray("{\"ok\":true}"));
    }

    void loopbackCallerOfAnotherUserIsClosedAtAccept()
    {
        // Socket tables in which the caller's socket is nowhere: not ours, key or not. The
        // connection is closed before its head is read.
        QTemporaryDir proc;
        MonitorServer::Options options = MonitorFixture::defaults();
        // An empty directory as the socket-table root, so no connection can be matched to this
        // user.
        options.procRoot = proc.path();
        MonitorFixture f(options);
        std::atomic<int> asked = 0;
        f.server->setRoute([&](const QString &) {
            ++asked;
            return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain"));
        });
        f.server->setPeerKey(QStringLiteral("secret"));
        // Even the correct key does not help: the connection closes with no answer.
        QCOMPARE(Wire::exchange(f.port(), Wire::head("GET /x/art.jpg HTTP/1.1", {"X-Quillmor-Key: secret"})), QByteArray());
        QCOMPARE(asked.load(), 0);
        // The log line may be written after the client sees the close, so the check is retried.
        QTRY_COMPARE(f.log.lines().mid(1),
                     QStringList{"HTTP monitor \u2190 refused a connection from 127.0.0.1 (another user's connection)"});
    }

    // 65,536 bytes of head are answered; one byte more gets no answer at all.
    void headLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("answered");
        QTest::newRow("65,536 bytes") << 65536 << true;
        QTest::newRow("65,537 bytes") << 65537 << false;
    }
    void headLimit()
    {
        QFETCH(int, size);
        MonitorFixture f;
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });
        QByteArray request = "GET /x HTTP/1.1\r\nX-Fill: ";
        // The fill makes the head exactly size bytes: the 25-byte prefix plus 4 bytes of final
        // CRLFs leave 65,507 'a's for the 65,536 case.
        request += QByteArray(size - request.size() - 4, 'a') + "\r\n\r\n";
        QCOMPARE(request.size(), size);
        const QByteArray answer = Wire::exchange(f.port(), request);
        QFETCH(bool, answered);
        QCOMPARE(Wire::statusLine(answer), answered ? QByteArray("HTTP/1.1 200 OK") : QByteArray());
    }

    // 70,000 bytes with no blank line pass the head limit; the server closes without writing
    // anything.
    void overlongHeadWithoutBlankLineIsDropped()
    {
        MonitorFixture f;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /x HTTP/1.1\r\n" + QByteArray(70000, 'h'));
        QVERIFY(socket.waitForDisconnected(5000));
        QVERIFY(socket.readAll().isEmpty());
    }

    void silentClientIsCutOff()
    {
        ScopedTimeScale fast(0.01); // the 15-second life lasts 150 ms
        MonitorFixture f;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
        QVERIFY(socket.waitForConnected(5000));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(socket.waitForDisconnected(5000));
        // At least 100 ms shows the connection lived out its scaled life rather than being closed
        // at once.
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(socket.readAll().isEmpty());
    }

    // After SHUT_WR the server sees end of input but must still send its answer.
    void halfClosedCallerStillGetsItsAnswer()
    {
        MonitorFixture f;
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(Wire::head("GET /x"));
        QVERIFY(socket.waitForBytesWritten(5000));
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
        QByteArray answer;
        // Reads until the server closes or stays silent for 5 s.
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    }

    // A failed start reports a message made of the 16-character "monitor server: " prefix and a
    // reason, logs nothing, and leaves the server stopped on port 0.
    void startFailsOnAPortInUse()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        TestLog log;
        MonitorServer::Options options = MonitorFixture::defaults();
        options.log = &log.log;
        MonitorServer server(options);
        const std::optional<QString> failure = server.start(other.serverPort());
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(QStringLiteral("monitor server: ")) && failure->size() > 16, qPrintable(*failure));
        QVERIFY(!server.isRunning());
        QCOMPARE(server.port(), quint16(0));
        QVERIFY(log.lines().isEmpty());
        // A start after a failed one tries again.
        QCOMPARE(server.start(0), std::nullopt);
        QVERIFY(server.isRunning());
    }

    void secondStartDoesNothing()
    {
        MonitorFixture f;
        const quint16 first = f.port();
        // A start on a running server reports no failure but keeps its port; the port asked for
        // differs from the current one so a rebind would show.
        QCOMPARE(f.server->start(first == 1 ? 2 : 1), std::nullopt);
        QCOMPARE(f.port(), first);
        // The second start adds no log line.
        QCOMPARE(f.log.lines().size(), 1);
    }

    // stop() also closes idle open connections, resets the port to 0, and makes baseURL give
    // nothing.
    void stopClosesListenerAndConnections()
    {
        MonitorFixture f;
        QTcpSocket idle;
        idle.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
        QVERIFY(idle.waitForConnected(5000));
        f.server->stop();
        QVERIFY(!f.server->isRunning());
        QCOMPARE(f.server->port(), quint16(0));
        QVERIFY(idle.waitForDisconnected(5000));
        QCOMPARE(f.log.lines().constLast(), QStringLiteral("-- monitor server stopped"));
        QCOMPARE(f.server->baseURL(QStringLiteral("127.0.0.1")), std::nullopt);
    }

    void baseAddress()
    {
        MonitorFixture f;
        QCOMPARE(f.server->baseURL(QStringLiteral("127.0.0.1")), std::optional<QString>(QStringLiteral("http://127.0.0.1:%1").arg(f.port())));
        // Only numeric addresses produce a base URL.
        QCOMPARE(f.server->baseURL(QStringLiteral("bar.local")), std::nullopt);
    }

    void connectionCaps()
    {
        MonitorServer::Options options = MonitorFixture::defaults();
        options.limits.maxConnectionsPerPeer = 2;
        MonitorFixture f(options);
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });
        QTcpSocket first;
        QTcpSocket second;
        for (QTcpSocket *s : {&first, &second}) {
            s->connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
            QVERIFY(s->waitForConnected(5000));
        }
        // Both idle connections are held; the third from the same caller is closed at once.
        QTest::qWait(50);
        QCOMPARE(Wire::exchange(f.port(), Wire::head("GET /x")), QByteArray());
        QTRY_VERIFY(f.log.lines().contains(QStringLiteral("HTTP monitor \u2190 refused a connection from 127.0.0.1 (too many open connections)")));
        // Freeing a slot is noticed asynchronously, so the next exchange is retried until it is
        // served.
        first.abort();
        QTRY_COMPARE(Wire::statusLine(Wire::exchange(f.port(), Wire::head("GET /x"))), QByteArray("HTTP/1.1 200 OK"));
    }

    void refusalLinesAreLimitedPerCallerAndKind()
    {
        MonitorFixture f;
        // More refusals than the burst allows, all of the 421 kind.
        const int sent = RefusalLog::burst + 3;
        for (int i = 0; i < sent; ++i)
            QCOMPARE(Wire::statusLine(Wire::exchange(f.port(), Wire::head("GET /x", {"Host: name"}))), QByteArray("HTTP/1.1 421 Misdirected Request"));
        // Only the burst's worth of 421 lines are logged; the rest are answered but not logged.
        QCOMPARE(f.log.lines().mid(1).size(), RefusalLog::burst);
        // A used-up budget of misdirected requests does not hide the caller's 403s.
        QCOMPARE(Wire::statusLine(Wire::exchange(f.port(), Wire::head("POST /walk/start"))), QByteArray("HTTP/1.1 403 Forbidden"));
        QCOMPARE(f.log.lines().constLast(), QStringLiteral("HTTP monitor \u2190 POST /walk/start 403 Forbidden"));
    }

    void loopbackAddressesShareOneBudget()
    {
        MonitorServer::Options options = MonitorFixture::defaults();
        // The listener takes any IPv4 address, so callers can bind distinct 127.x source
        // addresses.
        options.address = QHostAddress::AnyIPv4; // reachable on every 127.x address
        options.limits.maxConnectionsPerPeer = 2;
        MonitorFixture f(options);
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });
        const auto connectFrom = [&](QTcpSocket &socket, const char *address) {
            if (!socket.bind(QHostAddress(QString::fromLatin1(address))))
                return false;
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
            return socket.waitForConnected(5000);
        };
        QTcpSocket first;
        QTcpSocket second;
        QTcpSocket third;
        QVERIFY(connectFrom(first, "127.0.0.1"));
        QVERIFY(connectFrom(second, "127.0.0.2"));
        QVERIFY(connectFrom(third, "127.0.0.3"));
        // Three loopback source addresses count as one peer, so the third connection exceeds the
        // cap of 2 and is closed.
        QVERIFY(third.waitForDisconnected(5000));
        QTRY_VERIFY(f.log.lines().contains(QStringLiteral("HTTP monitor \u2190 refused a connection from 127.0.0.3 (too many open connections)")));
        // Dropping one connection frees a slot for the retried exchange.
        second.abort();
        QTRY_COMPARE(Wire::statusLine(Wire::exchange(f.port(), Wire::head("GET /x"))), QByteArray("HTTP/1.1 200 OK"));
    }

    void hopToTheMainThread()
    {
        QObject mainThreadState;
        MonitorFixture f;
        std::atomic<bool> onMain = false;
        // onThreadOf runs the route on the thread that owns mainThreadState, which here is the
        // main thread.
        f.server->setRoute(MonitorServer::onThreadOf(&mainThreadState, [&](const QString &path) {
            onMain = QThread::currentThread() == qApp->thread();
            return MonitorServer::Response::text(path, QStringLiteral("text/plain"));
        }));

        // The main thread keeps its event loop running: the hop is taken.
        QTcpSocket socket;
        QByteArray answer;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
        socket.write(Wire::head("GET /p/data.json"));
        // QTRY_COMPARE runs the event loop while it waits, which lets the hopped work run.
        QTRY_COMPARE(Wire::body(answer), QByteArray("/p/data.json"));
        QVERIFY(onMain);
    }

    void stuckMainThreadAnswers503()
    {
        // The test thread blocks in the exchange without running events, so the hop times out and
        // the server answers 503 with an empty body.
        ScopedTimeScale fast(0.04); // the 5-second hop time-out lasts 200 ms
        QObject mainThreadState;
        MonitorFixture f;
        bool ran = false;
        f.server->setRoute(MonitorServer::onThreadOf(&mainThreadState, [&](const QString &) {
            ran = true;
            return MonitorServer::Response::text(QStringLiteral("late"), QStringLiteral("text/plain"));
        }));
        // Wire::exchange blocks this (the main) thread without running its event loop.
        QCOMPARE(Wire::exchange(f.port(), Wire::head("GET /p/data.json")), expectedAnswer("503 Service Unavailable", "text/plain", ""));
        // The queued work is reached only now, after the 503, and is skipped.
        QCoreApplication::processEvents();
        QVERIFY(!ran); // the abandoned work is skipped once the main thread gets to it
    }

    void slowMainThreadWorkOutlivesItsRequest()
    {
        ScopedTimeScale fast(0.04); // the hop time-out lasts 200 ms, the connection 600 ms
        QObject mainThreadState;
        MonitorFixture f;
        std::atomic<bool> finished = false;
        const QString word = QStringLiteral("still here");
        // word is captured by value, so the work still has it after the request has given up.
        f.server->setRoute(MonitorServer::onThreadOf(&mainThreadState, [&finished, word](const QString &) {
            // The sleep blocks the main thread for 400 ms, past the 200 ms the request waits.
            QThread::msleep(400); // longer than the request waits
            finished = word == QStringLiteral("still here");
            return MonitorServer::Response::text(word, QStringLiteral("text/plain"));
        }));
        QByteArray answer;
        std::thread caller([&] { answer = Wire::exchange(f.port(), Wire::head("GET /p/data.json")); });
        // The exchange runs on its own thread so the main thread can run events and the hopped
        // work.
        QTRY_VERIFY(finished);
        caller.join();
        // The caller had already been told 503 while the work went on to finish.
        QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 503 Service Unavailable"));
    }
};

QUILLMOR_TEST(MonitorServerTest)
#include "MonitorServerTest.moc"
