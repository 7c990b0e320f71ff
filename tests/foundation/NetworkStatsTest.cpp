#include "foundation/NetworkStats.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/TwoThreads.h"

#include <QDir>
#include <QSemaphore>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>


namespace {
// A steady clock that moves only when told.
struct HandClock {
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;
    static inline time_point at{};
    static time_point now() { return at; }
};

const QByteArray kDevHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";

QByteArray devLine(const QByteArray &name, quint64 received, quint64 sent)
{
    return name.rightJustified(6) + ": " + QByteArray::number(received) + "  12 0 0 0 0 0 0 " + QByteArray::number(sent)
        + "  34 0 0 0 0 0 0\n";
}

// A machine with two real links and the usual virtual ones; br0 is only recognisable
// as a bridge by its sysfs folder, "oddlo" only by its loopback flag.
struct Machine {
    QTemporaryDir proc;
    QTemporaryDir sys;
    qint64 nowMs = 1'000'000;

    Machine()
    {
        for (const char *name : {"eth0", "wlan0", "docker0", "br0", "oddlo"}) {
            const QString folder = QStringLiteral("class/net/%1/").arg(QLatin1String(name));
            Fixture::write(sys.path(), folder + QStringLiteral("flags"), name == QByteArray("oddlo") ? "0x9\n" : "0x1003\n");
        }
        QDir().mkpath(sys.path() + QStringLiteral("/class/net/br0/bridge"));
    }
    void counters(quint64 ethIn, quint64 ethOut, quint64 wlanIn, quint64 wlanOut)
    {
        Fixture::write(proc.path(), QStringLiteral("net/dev"),
                       kDevHeader + devLine("lo", 900'000, 900'000) + devLine("eth0", ethIn, ethOut)
                           + devLine("wlan0", wlanIn, wlanOut) + devLine("docker0", 5'000, 5'000)
                           + devLine("veth1a2b3c", 7'000, 7'000) + devLine("br0", 11'000, 11'000)
                           + devLine("oddlo", 13'000, 13'000) + devLine("tun0", 17'000, 17'000)
                           + "broken: 1 2 3\n");
    }
    NetworkStats::Clock clock()
    {
        return [this] { return nowMs; };
    }
};
} // namespace

class NetworkStatsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void virtualInterfacesAreNotCounted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("counted");
        for (const char *name : {"lo", "lo0", "veth9f8e7d", "docker0", "br-5f2c1a9e", "virbr0", "virbr0-nic", "tun0", "tap1", "wg0"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
        for (const char *name : {"eth0", "enp3s0", "wlan0", "wlp2s0", "en0", "en1", "usb0"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
    void virtualInterfacesAreNotCounted()
    {
        QFETCH(QString, name);
        QFETCH(bool, counted);
        QCOMPARE(NetworkStats::isCounted(name), counted);
    }

    void totalsCountOnlyRealLinks()
    {
        Machine machine;
        machine.counters(1'000, 2'000, 30'000, 40'000);
        NetworkStats stats(machine.proc.path(), machine.sys.path(), machine.clock());
        const NetworkStats::Totals totals = stats.totals();
        QCOMPARE(totals.received, quint64(31'000));
        QCOMPARE(totals.sent, quint64(42'000));
    }

    void totalsWithoutTheListAreZero()
    {
        QTemporaryDir empty;
        NetworkStats stats(empty.path(), empty.path());
        QCOMPARE(stats.totals().received, quint64(0));
        QCOMPARE(stats.totals().sent, quint64(0));
    }

    void ratesBetweenSamples()
    {
        Machine machine;
        NetworkStats stats(machine.proc.path(), machine.sys.path(), machine.clock());

        machine.counters(1'000, 2'000, 0, 0);
        NetworkStats::Sample sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 0.0);
        QCOMPARE(sample.upBytesPerSec, 0.0);

        machine.nowMs += 2'000;
        machine.counters(3'000, 3'000, 2'000, 0);
        sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 2'000.0);
        QCOMPARE(sample.upBytesPerSec, 500.0);

        // totals() leaves the sampler alone: the next rate is still against the last sample.
        machine.counters(5'000, 3'000, 2'000, 0);
        stats.totals();
        machine.nowMs += 500;
        sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 4'000.0);
        QCOMPARE(sample.upBytesPerSec, 0.0);

        // The same clock instant measures nothing, but the counters still move on.
        machine.counters(9'000, 4'000, 2'000, 0);
        sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 0.0);
        QCOMPARE(sample.upBytesPerSec, 0.0);
        machine.nowMs += 1'000;
        QCOMPARE(stats.sample().downBytesPerSec, 0.0);

        // A link went away: received fell, sent still grew.
        machine.nowMs += 1'000;
        machine.counters(0, 4'000, 2'000, 1'000);
        sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 0.0);
        QCOMPARE(sample.upBytesPerSec, 1'000.0);
    }

    // What sysfs says of an interface is kept while it stays listed; a new name, and one
    // re-made under the same name (its counter went back), are looked at again.
    void interfacesComingAndGoing()
    {
        Machine machine;
        NetworkStats stats(machine.proc.path(), machine.sys.path(), machine.clock());
        const auto dev = [&machine](const QByteArray &lines) { Fixture::write(machine.proc.path(), QStringLiteral("net/dev"), kDevHeader + lines); };
        const auto flags = [&machine](const char *name, const QByteArray &value) {
            Fixture::write(machine.sys.path(), QStringLiteral("class/net/%1/flags").arg(QLatin1String(name)), value);
        };

        dev(devLine("eth0", 1'000, 1'000));
        QCOMPARE(stats.totals().received, quint64(1'000));

        // A new link is counted; a new bridge is not.
        flags("eth1", "0x1003\n");
        flags("team0", "0x1003\n");
        QDir().mkpath(machine.sys.path() + QStringLiteral("/class/net/team0/bridge"));
        dev(devLine("eth0", 2'000, 1'000) + devLine("eth1", 500, 0) + devLine("team0", 70'000, 0));
        QCOMPARE(stats.totals().received, quint64(2'500));

        // eth1 is re-made as a loopback: its counters start again and it is no longer counted.
        flags("eth1", "0x9\n");
        dev(devLine("eth0", 3'000, 1'000) + devLine("eth1", 10, 0) + devLine("team0", 80'000, 0));
        QCOMPARE(stats.totals().received, quint64(3'000));

        // team0 goes away and comes back as a plain link: a name that left is looked at anew.
        QDir(machine.sys.path() + QStringLiteral("/class/net/team0/bridge")).removeRecursively();
        dev(devLine("eth0", 4'000, 1'000));
        QCOMPARE(stats.totals().received, quint64(4'000));
        dev(devLine("eth0", 5'000, 1'000) + devLine("team0", 90'000, 0));
        QCOMPARE(stats.totals().received, quint64(95'000));
    }

    // A caller that asks while another thread reads gets that reading; callers one after
    // another each read.
    void concurrentCallersShareOneReading()
    {
        JoinedReading<int> reading;
        QSemaphore started;
        QSemaphore release;
        std::atomic<int> reads = 0;
        int first = 0;
        int second = 0;
        std::thread reader([&] {
            first = reading.take([&] {
                ++reads;
                started.release();
                release.acquire();
                return 7;
            });
        });
        QVERIFY(started.tryAcquire(1, 10'000));
        std::thread joiner([&] { second = reading.take([&] { return ++reads, 8; }); });
        QTRY_VERIFY_WITH_TIMEOUT(reading.joined() >= 1, 10'000);
        release.release();
        reader.join();
        joiner.join();
        QCOMPARE(first, 7);
        QCOMPARE(second, 7);
        QCOMPARE(reads.load(), 1);

        QCOMPARE(reading.take([&] { return ++reads, 9; }), 9);
        QCOMPARE(reading.take([&] { return ++reads, 10; }), 10);
        QCOMPARE(reading.joined(), 1ULL);
    }

    // A reading younger than the shared time is handed out again; one that old is taken anew.
    void recentReadingIsShared()
    {
        using namespace std::chrono_literals;
        JoinedReading<int, HandClock> reading(10ms);
        int reads = 0;
        const auto take = [&] { return reading.take([&] { return ++reads; }); };
        QCOMPARE(take(), 1);
        HandClock::at += 9ms;
        QCOMPARE(take(), 1);
        HandClock::at += 1ms;
        QCOMPARE(take(), 2);
        QCOMPARE(reading.joined(), 1ULL);

        JoinedReading<int, HandClock> unshared;
        QCOMPARE(unshared.take([] { return 3; }), 3);
        QCOMPARE(unshared.take([] { return 4; }), 4);
    }

    void clockGoingBackMeasuresNothing()
    {
        Machine machine;
        NetworkStats stats(machine.proc.path(), machine.sys.path(), machine.clock());
        machine.counters(0, 0, 0, 0);
        stats.sample();
        machine.nowMs -= 1'000;
        machine.counters(5'000, 5'000, 0, 0);
        const NetworkStats::Sample sample = stats.sample();
        QCOMPARE(sample.downBytesPerSec, 0.0);
        QCOMPARE(sample.upBytesPerSec, 0.0);
    }

    void twoThreadsShareOneSampler()
    {
        Machine machine;
        machine.counters(1'000, 1'000, 0, 0);
        NetworkStats stats(machine.proc.path(), machine.sys.path());
        stats.sample();
        // Both threads get sound answers: with the counters standing still, always 0.
        const double largest = largestFromTwoThreads(300, [&stats] {
            const NetworkStats::Sample sample = stats.sample();
            return std::max(sample.downBytesPerSec, sample.upBytesPerSec);
        });
        QCOMPARE(largest, 0.0);
    }
};

QUILLMOR_TEST(NetworkStatsTest)
#include "NetworkStatsTest.moc"
