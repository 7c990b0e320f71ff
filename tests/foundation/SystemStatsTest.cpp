#include "foundation/SystemStats.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/TwoThreads.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


namespace {
// A /proc/stat with the summed line first, as the kernel writes it.
QByteArray statWith(const QByteArray &cpuColumns)
{
    return "cpu  " + cpuColumns + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345 0 0\nctxt 999\n";
}

QByteArray meminfo(const QByteArray &lines)
{
    return lines + "Buffers:          123456 kB\nCached:          2345678 kB\n";
}
} // namespace

class SystemStatsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cpuLoadBetweenTwoSamples_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<double>("percent");
        // user nice system idle iowait irq softirq steal guest guest_nice
        QTest::newRow("user and system") << QByteArray("100 0 100 800 0 0 0 0 0 0") << QByteArray("120 0 110 870 0 0 0 0 0 0") << 30.0;
        QTest::newRow("nice, interrupts and steal are busy") << QByteArray("1 1 1 1 1 1 1 1 0 0") << QByteArray("1 11 1 51 1 11 11 21 0 0") << 50.0;
        QTest::newRow("waiting for disks is idle") << QByteArray("10 0 0 10 0 0 0 0 0 0") << QByteArray("20 0 0 20 80 0 0 0 0 0") << 10.0;
        QTest::newRow("fully busy") << QByteArray("5 0 0 5 0 0 0 0") << QByteArray("105 0 0 5 0 0 0 0") << 100.0;
        QTest::newRow("old kernel, four columns") << QByteArray("10 0 10 80") << QByteArray("20 0 20 160") << 20.0;
        QTest::newRow("no ticks passed") << QByteArray("10 0 10 80 0 0 0 0") << QByteArray("10 0 10 80 0 0 0 0") << 0.0;
        QTest::newRow("total went back") << QByteArray("10 0 10 80 50 0 0 0") << QByteArray("12 0 10 80 10 0 0 0") << 0.0;
        QTest::newRow("busy went back") << QByteArray("50 0 10 80 0 0 0 0") << QByteArray("40 0 10 190 0 0 0 0") << 0.0;
    }
    void cpuLoadBetweenTwoSamples()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(double, percent);
        QTemporaryDir proc;
        SystemStats stats(proc.path());
        Fixture::write(proc.path(), QStringLiteral("stat"), statWith(before));
        QCOMPARE(stats.sample().cpuPercent, 0.0);
        Fixture::write(proc.path(), QStringLiteral("stat"), statWith(after));
        QCOMPARE(stats.sample().cpuPercent, percent);
    }

    void unreadableTicksKeepThePreviousOnes_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("file gone") << QByteArray();
        QTest::newRow("no cpu line") << QByteArray("intr 1 2 3\n");
        QTest::newRow("garbage in a column") << QByteArray("cpu  10 x 10 80\n");
        QTest::newRow("too few columns") << QByteArray("cpu  10 10 80\n");
    }
    void unreadableTicksKeepThePreviousOnes()
    {
        QFETCH(QByteArray, broken);
        QTemporaryDir proc;
        const QString stat = proc.path() + QStringLiteral("/stat");
        SystemStats stats(proc.path());
        Fixture::write(proc.path(), QStringLiteral("stat"), statWith("100 0 0 100 0 0 0 0"));
        stats.sample();
        if (broken.isEmpty())
            QFile::remove(stat);
        else
            Fixture::write(proc.path(), QStringLiteral("stat"), broken);
        QCOMPARE(stats.sample().cpuPercent, 0.0);
        Fixture::write(proc.path(), QStringLiteral("stat"), statWith("140 0 0 160 0 0 0 0"));
        QCOMPARE(stats.sample().cpuPercent, 40.0);
    }

    void memoryFromMeminfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("usedGB");
        QTest::addColumn<double>("totalGB");
        QTest::addColumn<double>("percent");
        QTest::newRow("16 GiB, 4 available")
            << meminfo("MemTotal:       16777216 kB\nMemFree:         1048576 kB\nMemAvailable:    4194304 kB\n") << 12.0 << 16.0 << 75.0;
        QTest::newRow("nothing available") << meminfo("MemTotal: 2097152 kB\nMemAvailable: 0 kB\n") << 2.0 << 2.0 << 100.0;
        QTest::newRow("more available than total") << meminfo("MemTotal: 1048576 kB\nMemAvailable: 2097152 kB\n") << 0.0 << 1.0 << 0.0;
        QTest::newRow("no MemAvailable: total in decimal units")
            << meminfo("MemTotal:        1000000 kB\nMemFree: 10 kB\n") << 0.0 << 1.024 << 0.0;
        QTest::newRow("no MemTotal") << meminfo("MemAvailable: 1000 kB\n") << 0.0 << 0.0 << 0.0;
        QTest::newRow("file gone") << QByteArray() << 0.0 << 0.0 << 0.0;
    }
    void memoryFromMeminfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, usedGB);
        QFETCH(double, totalGB);
        QFETCH(double, percent);
        QTemporaryDir proc;
        if (!text.isEmpty())
            Fixture::write(proc.path(), QStringLiteral("meminfo"), text);
        SystemStats stats(proc.path());
        const SystemStats::Sample sample = stats.sample();
        QCOMPARE(sample.memUsedGB, usedGB);
        QCOMPARE(sample.memTotalGB, totalGB);
        QCOMPARE(sample.memPercent, percent);
    }

    void twoThreadsShareOneSampler()
    {
        QTemporaryDir proc;
        Fixture::write(proc.path(), QStringLiteral("stat"), statWith("100 0 0 100 0 0 0 0"));
        Fixture::write(proc.path(), QStringLiteral("meminfo"), meminfo("MemTotal: 2097152 kB\nMemAvailable: 1048576 kB\n"));
        SystemStats stats(proc.path());
        stats.sample();
        // With the counters standing still every load is 0, whoever asks.
        QCOMPARE(largestFromTwoThreads(500, [&stats] { return stats.sample().cpuPercent; }), 0.0);
        QCOMPARE(stats.sample().memPercent, 50.0);
    }
};

QUILLMOR_TEST(SystemStatsTest)
#include "SystemStatsTest.moc"
