// Cost of the Training card's routes: decoding a 100,000-point polyline and shaping it to
// 100 points, beside python3-polyline's polyline.decode of the same text (timed once, for
// scale), and the card data of 90 activities of which five carry 2,000-point routes (the
// whole of the feed's snapshot but its six own entries).
#include "feeds/strava/StravaData.h"
#include "support/EncodedPolyline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// A winding route of `count` points around Utrecht.
QString route(int count)
{
    QList<std::pair<double, double>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({52.09 + 0.02 * std::sin(i / 300.0) + i * 1e-6, 5.12 + 0.03 * std::cos(i / 170.0)});
    return EncodedPolyline::encode(points);
}

const QString &longRoute()
{
    static const QString text = route(100000);
    return text;
}

void decode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StravaData::decodePolyline(longRoute()));
}
BENCHMARK(decode)->Unit(benchmark::kMillisecond);

void shape(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StravaData::routeShape(longRoute(), 100));
}
BENCHMARK(shape)->Unit(benchmark::kMillisecond);

void card(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<StravaActivity> activities;
    for (int i = 0; i < 90; ++i) {
        StravaActivity a;
        a.id = 1000 - i;
        a.name = QStringLiteral("Activity %1").arg(i);
        a.type = i % 3 ? QStringLiteral("Run") : QStringLiteral("Ride");
        a.distance = 5000 + i * 10;
        a.moving_time = 1500 + i;
        a.elapsed_time = 1600 + i;
        a.average_speed = 3.2;
        a.start_date = now.addSecs(-3600 * i).toString(Qt::ISODate);
        if (i < 5)
            a.map = StravaActivity::Map{route(2000)};
        activities.append(a);
    }
    StravaStats stats;
    stats.ytdRun = StravaTotal{40, 400000, 140000, 3000};
    const StravaData::Calendar calendar = StravaData::Calendar::current();
    for (auto _ : state)
        benchmark::DoNotOptimize(StravaData::snapshot(activities, stats, now, {}, calendar));
}
BENCHMARK(card)->Unit(benchmark::kMillisecond);

// python3-polyline's decode of the same text, once.
void timePython()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("route.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(longRoute().toLatin1()) < 0)
        return;
    file.close();
    QProcess python;
    // Debian's own interpreter, which has the package (another python3 may come first on PATH).
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, time, polyline\ntext = open(sys.argv[1]).read()\nstart = time.perf_counter()\npoints = polyline.decode(text)\n"
                                 "print(len(points), round((time.perf_counter() - start) * 1000, 1))"),
                  path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        std::printf("python3-polyline: not run\n");
        return;
    }
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    std::printf("python3-polyline: %s points decoded in %s ms\n", figures.value(0).constData(), figures.value(1).constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    timePython();
    std::printf("ours: %lld points\n", static_cast<long long>(StravaData::decodePolyline(longRoute()).size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
