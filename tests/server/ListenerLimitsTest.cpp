#include "server/ServerTestKit.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTcpSocket>
#include <QTest>

#include <ctime>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {
qint64 processCpuMs()
{
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1'000'000;
}

// Lowers the soft descriptor limit to just above what is open and takes every free
// descriptor; hands them back (and the limit) when it goes.
struct DescriptorsUsedUp {
    rlimit saved{};
    std::vector<int> held;

    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        int highest = 0;
        for (const QString &entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = qMax(highest, entry.toInt());
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(highest + 16);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::dup(0)) >= 0;)
            held.push_back(fd);
    }
    // Frees one descriptor (for a caller's own socket).
    void release(int count)
    {
        for (; count > 0 && !held.empty(); --count) {
            ::close(held.back());
            held.pop_back();
        }
    }
    ~DescriptorsUsedUp()
    {
        release(int(held.size()));
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
};
} // namespace

class ListenerLimitsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void room_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("fromPeer");
        QTest::addColumn<bool>("reservedPeer");
        QTest::addColumn<bool>("admitted");
        // Total 10, 3 a peer, 2 reserved.
        QTest::newRow("empty") << 0 << 0 << false << true;
        QTest::newRow("last shared slot") << 7 << 0 << false << true;
        QTest::newRow("shared slots full") << 8 << 0 << false << false;
        QTest::newRow("reserved slot for the bar") << 8 << 0 << true << true;
        QTest::newRow("last reserved slot") << 9 << 2 << true << true;
        QTest::newRow("all full, even for the bar") << 10 << 0 << true << false;
        QTest::newRow("peer cap") << 3 << 3 << false << false;
        QTest::newRow("peer cap holds for the bar") << 8 << 3 << true << false;
    }
    void room()
    {
        HttpListener::Limits limits;
        limits.maxConnections = 10;
        limits.maxConnectionsPerPeer = 3;
        limits.reservedConnections = 2;
        QFETCH(int, open);
        QFETCH(int, fromPeer);
        QFETCH(bool, reservedPeer);
        QFETCH(bool, admitted);
        QCOMPARE(HttpListener::hasRoom(limits, open, fromPeer, reservedPeer), admitted);
    }

    void capsBelowTheDescriptorLimit_data()
    {
        QTest::addColumn<qint64>("descriptors");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("perPeer");
        QTest::addColumn<int>("reserved");
        // Two servers at 512 each would take every one of the usual 1,024.
        QTest::newRow("1,024") << qint64(1024) << 240 << 128 << 32;
        QTest::newRow("hard limit raised") << qint64(524288) << 512 << 128 << 32;
        QTest::newRow("very few") << qint64(80) << 8 << 8 << 4;
    }
    void capsBelowTheDescriptorLimit()
    {
        QFETCH(qint64, descriptors);
        const HttpListener::Limits fitted = HttpListener::fitted({}, descriptors);
        QTEST(fitted.maxConnections, "total");
        QTEST(fitted.maxConnectionsPerPeer, "perPeer");
        QTEST(fitted.reservedConnections, "reserved");
        QVERIFY(2 * qint64(fitted.maxConnections) < descriptors);
    }

    void softLimitRaisedToTheHardOne()
    {
        MonitorFixture f; // a server raises it on creation
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        QCOMPARE(limit.rlim_cur, limit.rlim_max);
    }

    void outOfDescriptorsRestsThenAccepts()
    {
        MonitorServer::Options options = MonitorFixture::defaults();
        options.limits.acceptPauseSeconds = 0.05;
        MonitorFixture f(options);
        f.server->setRoute([](const QString &) { return MonitorServer::Response::text(QStringLiteral("x"), QStringLiteral("text/plain")); });

        QTcpSocket caller;
        {
            DescriptorsUsedUp usedUp;
            QVERIFY(!usedUp.held.empty());
            usedUp.release(1); // the caller's own socket; the server has none left to accept it
            caller.connectToHost(QHostAddress(QHostAddress::LocalHost), f.port());
            QVERIFY(caller.waitForConnected(5000)); // the kernel's queue took it
            caller.write(Wire::head("GET /x"));
            caller.flush();
            const qint64 cpuBefore = processCpuMs();
            QTest::qWait(300);
            // A listener that kept retrying would have burnt the whole wait on a core.
            QVERIFY2(processCpuMs() - cpuBefore < 150, qPrintable(QString::number(processCpuMs() - cpuBefore)));
        }
        // With descriptors free again, the waiting caller is answered after a rest.
        QByteArray answer;
        while (caller.waitForReadyRead(5000))
            answer += caller.readAll();
        QCOMPARE(Wire::statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    }
};

QUILLMOR_TEST(ListenerLimitsTest)
#include "ListenerLimitsTest.moc"
