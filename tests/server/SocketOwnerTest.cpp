/*
 * Checks that SocketOwner finds which account owns the calling end of a loopback TCP connection.
 * Three sources are covered: copies of the kernel's net/tcp and net/tcp6 tables written to a
 * temporary folder, the live tables under /proc, and the kernel itself (a SocketOwner built
 * without a root). The fixture rows are built by row() under kHeader and looked up with endpoints
 * from at(). The last test runs the whole MonitorServer through MonitorFixture: a forked child
 * that has switched to another uid must be closed on unanswered, while the test's own account
 * still gets an answer.
 */
#include "server/ServerTestKit.h"
#include "server/SocketOwner.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using OptionalUid = std::optional<uid_t>;
Q_DECLARE_METATYPE(OptionalUid)

namespace {
// The same header line the kernel prints. Fixture tables start with it so the reader finds the
// rows where it expects them.
const QByteArray kHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// Builds one table row with the local and remote "address:port" hex, the state and the uid in
// their columns. Every other column is fixed filler.
QByteArray row(const QByteArray &local, const QByteArray &remote, const QByteArray &state, const QByteArray &uid)
{
    return "   1: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000 " + uid
        + "        0 31337 1 0000000000000000 20 4 30 10 -1\n";
}

SocketOwner::Endpoint at(const char *address, quint16 port)
{
    return {QHostAddress(QString::fromLatin1(address)), port};
}

// Connects to the server as another user from a child process and returns what it read.
QByteArray exchangeAsUser(uid_t uid, quint16 port, const QByteArray &request)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(pipeFds[0]);
        // Supplementary groups and the gid are dropped before the uid. Once the uid is changed,
        // the process no longer has the right to change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            (void)!::write(pipeFds[1], "no setuid", 9);
            ::_exit(1);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // `_exit` is used instead of `exit` so the child does not run the parent's exit handlers
        // or Qt's static teardown.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
            ::_exit(2);
        (void)!::write(fd, request.constData(), size_t(request.size()));
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            (void)!::write(pipeFds[1], buffer, size_t(n));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}
} // namespace

class SocketOwnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The fixture addresses are the hex a little-endian kernel prints, so on any other byte
        // order they would not match the real endpoints.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the fixture tables are written as a little-endian kernel prints them");
    }

    // Each row gives the tcp and tcp6 contents (an empty one means the file is not written), the
    // two addresses, and the uid expected for caller port 54321 and server port 7432.
    void fixtureTables_data()
    {
        QTest::addColumn<QByteArray>("tcp");
        QTest::addColumn<QByteArray>("tcp6");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<OptionalUid>("uid");
        // 127.0.0.1:54321 (D431) calling 127.0.0.1:7432 (1D08)
        const QByteArray caller = "0100007F:D431";
        const QByteArray server = "0100007F:1D08";
        // Only the row whose local end is the caller counts. Here the server's end belongs to uid
        // 0 and the caller's end to 1000, so the answer is 1000.
        QTest::newRow("caller's end found")
            << kHeader + row(server, caller, "01", "0") + row(caller, server, "01", "1000") << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid(1000);
        QTest::newRow("only the server's end")
            << kHeader + row(server, caller, "01", "1000") << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid();
        QTest::newRow("time-wait is nobody's")
            << kHeader + row(caller, server, "06", "0") << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid();
        QTest::newRow("half-closed caller still counts")
            << kHeader + row(caller, server, "05", "1000") << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid(1000);
        // An IPv4-mapped address given for a dual-stack server is still looked up in the IPv4
        // table.
        QTest::newRow("mapped caller on a dual-stack server")
            << kHeader + row(caller, server, "01", "1001") << QByteArray() << "::ffff:127.0.0.1" << "::ffff:127.0.0.1" << OptionalUid(1001);
        // The tcp table has only its header, so the match can come only from the tcp6 row.
        QTest::newRow("IPv6 socket of an IPv4 caller")
            << kHeader << kHeader + row("0000000000000000FFFF00000100007F:D431", "0000000000000000FFFF00000100007F:1D08", "01", "1002")
            << "127.0.0.1" << "::ffff:127.0.0.1" << OptionalUid(1002);
        QTest::newRow("IPv6 loopback")
            << QByteArray() << kHeader + row("00000000000000000000000001000000:D431", "00000000000000000000000001000000:1D08", "01", "1003")
            << "::1" << "::1" << OptionalUid(1003);
        // The local port is 0xD432 (54322) rather than 54321, so no row matches.
        QTest::newRow("other port")
            << kHeader + row("0100007F:D432", server, "01", "1000") << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid();
        // The row stops right after the state column, before any uid. It is ignored rather than
        // read as a uid.
        QTest::newRow("cut line") << kHeader + "   1: 0100007F:D431 0100007F:1D08 01\n" << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid();
        QTest::newRow("no tables") << QByteArray() << QByteArray() << "127.0.0.1" << "127.0.0.1" << OptionalUid();
    }
    void fixtureTables()
    {
        QFETCH(QByteArray, tcp);
        QFETCH(QByteArray, tcp6);
        QTemporaryDir proc;
        if (!tcp.isEmpty())
            Fixture::write(proc.path(), QStringLiteral("net/tcp"), tcp);
        if (!tcp6.isEmpty())
            Fixture::write(proc.path(), QStringLiteral("net/tcp6"), tcp6);
        const SocketOwner owner(proc.path());
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(OptionalUid, uid);
        QCOMPARE(owner.uidOf(at(qPrintable(from), 54321), at(qPrintable(to), 7432)), uid);
    }

    // About 3000 time-wait rows, several hundred kilobytes in all, come before the only match. The
    // reader must keep reading past any single buffer to find it. The ports 0x2000 upwards never
    // reach 0xD431.
    void longTableIsReadAcrossChunks()
    {
        QTemporaryDir proc;
        QByteArray table = kHeader;
        for (int i = 0; i < 3000; ++i)
            table += row("0100007F:" + QByteArray::number(0x2000 + i, 16).toUpper(), "0100007F:1D08", "06", "0");
        table += row("0100007F:D431", "0100007F:1D08", "01", "4242");
        Fixture::write(proc.path(), QStringLiteral("net/tcp"), table);
        QCOMPARE(SocketOwner(proc.path()).uidOf(at("127.0.0.1", 54321), at("127.0.0.1", 7432)), OptionalUid(4242));
    }

    void realConnections_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("procRoot"); // empty: ask the kernel
        QTest::newRow("IPv4, kernel") << "127.0.0.1" << QString();
        QTest::newRow("IPv4, tables") << "127.0.0.1" << "/proc";
        QTest::newRow("IPv6, kernel") << "::1" << QString();
        QTest::newRow("IPv6, tables") << "::1" << "/proc";
    }
    // Uses a real connection in this process, so both ends belong to the effective uid. The row is
    // skipped if the host cannot listen on that loopback family.
    void realConnections()
    {
        QFETCH(QString, address);
        QFETCH(QString, procRoot);
        const QHostAddress host(address);
        QTcpServer server;
        if (!server.listen(host, 0))
            QSKIP("this loopback family is not available here");
        QTcpSocket socket;
        socket.connectToHost(host, server.serverPort());
        QVERIFY(socket.waitForConnected(5000));
        const SocketOwner owner = procRoot.isEmpty() ? SocketOwner() : SocketOwner(procRoot);
        const SocketOwner::Endpoint from{host, socket.localPort()};
        const SocketOwner::Endpoint to{host, server.serverPort()};
        QCOMPARE(owner.uidOf(from, to), OptionalUid(::geteuid()));
        QVERIFY(owner.isOurs(from, to));
        // Our server's own end is not the caller, and a port nobody uses is no one's.
        QCOMPARE(owner.uidOf(to, {host, quint16(socket.localPort() + 1)}), OptionalUid());
        QCOMPARE(owner.uidOf({host, quint16(socket.localPort() + 1)}, to), OptionalUid());
    }

    void anotherAccountIsRefused_data()
    {
        QTest::addColumn<QString>("procRoot");
        QTest::newRow("kernel") << QString();
        QTest::newRow("tables") << "/proc";
    }
    // Needs root, because the child must switch to uid 65534.
    void anotherAccountIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another account");
        QFETCH(QString, procRoot);
        MonitorServer::Options options = MonitorFixture::defaults();
        options.procRoot = procRoot;
        MonitorFixture f(options);
        // The route answers "x" to every path, so any refusal has to come from the accept-time
        // owner check.
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });
        const QByteArray request = Wire::head("GET /x/data.json HTTP/1.1");
        const QByteArray answer = exchangeAsUser(65534, f.port(), request);
        if (answer == "no setuid")
            QSKIP("this machine does not let the test change its user");
        QCOMPARE(answer, QByteArray()); // closed at accept, unanswered
        // The same request from the test's own account is answered. This shows the empty answer
        // above came from the owner check and not from a broken route.
        QCOMPARE(Wire::statusLine(Wire::exchange(f.port(), request)), QByteArray("HTTP/1.1 200 OK"));
    }
};

QUILLMOR_TEST(SocketOwnerTest)
#include "SocketOwnerTest.moc"
