// Cost of the Schiphol page's live half: taking in one aircraft answer of 2,000 aircraft
// (about 1.5 MB, one in ten on final) beside QJsonDocument::fromJson of the same bytes, and building the card
// from 500 aircraft, 300 movements and 12 board rows. Before the runs, jq's count of the
// placed aircraft in the same file is timed once, for scale. Targets: the intake within
// twice the bare parse, the card under 1 ms.
#include "feeds/schiphol/SchipholFeed.h"
#include "feeds/schiphol/SchipholRequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// A point `along` km ahead of a runway end's threshold, as latitude and longitude.
std::pair<double, double> nearEnd(const SchipholFeed::End &end, double along, double beside)
{
    const auto [ex, ey] = SchipholFeed::frame(end.lat, end.lon);
    const double h = end.heading * 3.14159265358979323846 / 180.0;
    const double x = ex + along * std::sin(h) + beside * std::cos(h);
    const double y = ey + along * std::cos(h) - beside * std::sin(h);
    return {y / 110.574 + 52.3086, x / (111.32 * 0.6114082719779586) + 4.7639};
}

// `count` aircraft as the point query lists them; every `finalEvery`th on final to a runway
// end, the others passing over at cruising heights.
QByteArray aircraftAnswer(int count, int finalEvery)
{
    QJsonArray list;
    const QList<SchipholFeed::Runway> &runways = SchipholFeed::runways();
    for (int i = 0; i < count; ++i) {
        const SchipholFeed::Runway &runway = runways.at(i % runways.size());
        const SchipholFeed::End &end = i % 2 ? runway.a : runway.b;
        const bool onFinal = i % finalEvery == 0;
        const auto [lat, lon] = onFinal ? nearEnd(end, -1.0 - (i % 40) * 0.5, (i % 7) * 0.05)
                                        : std::pair<double, double>{52.0 + (i % 97) * 0.006, 4.3 + (i % 89) * 0.01};
        list.append(QJsonObject{{"hex", QStringLiteral("48%1").arg(i, 4, 16, QLatin1Char('0'))},
                                {"type", "adsb_icao"},
                                {"flight", QStringLiteral("KLM%1  ").arg(i)},
                                {"r", QStringLiteral("PH-B%1").arg(i % 100)},
                                {"t", "B738"},
                                {"alt_baro", onFinal ? 500 + (i % 40) * 150 : 10000 + (i % 25) * 1000},
                                {"alt_geom", onFinal ? 640 + (i % 40) * 150 : 10140 + (i % 25) * 1000},
                                {"gs", 140.2},
                                {"track", onFinal ? end.heading + 0.4 : double((i * 37) % 360)},
                                {"baro_rate", -704},
                                {"squawk", "1234"},
                                {"emergency", "none"},
                                {"category", "A3"},
                                {"nav_qnh", 1013.2},
                                {"nav_altitude_mcp", 3008},
                                {"lat", lat},
                                {"lon", lon},
                                {"nic", 8},
                                {"rc", 186},
                                {"seen_pos", 0.4},
                                {"version", 2},
                                {"nac_p", 9},
                                {"nac_v", 1},
                                {"sil", 3},
                                {"sil_type", "perhour"},
                                {"messages", 123456},
                                {"seen", 0.1},
                                {"rssi", -20.5}});
    }
    return QJsonDocument(QJsonObject{{"ac", list}, {"msg", "No error"}, {"now", 1.7e12}, {"total", count}}).toJson(QJsonDocument::Compact);
}

const QByteArray &answer()
{
    static const QByteArray bytes = aircraftAnswer(2000, 10);
    return bytes;
}

void BM_SchipholParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(answer()));
    state.SetBytesProcessed(state.iterations() * answer().size());
}
BENCHMARK(BM_SchipholParse)->Unit(benchmark::kMillisecond);

// What one aircraft fetch does with its body: read it, then take every aircraft in.
void BM_SchipholIngest(benchmark::State &state)
{
    SchipholFeed feed(FeedContext{}, SchipholFeed::Seams{});
    for (auto _ : state) {
        const std::optional<QList<QJsonObject>> list = SchipholRequests::aircraftList(answer());
        feed.ingest(*list);
    }
    state.SetBytesProcessed(state.iterations() * answer().size());
}
BENCHMARK(BM_SchipholIngest)->Unit(benchmark::kMillisecond);

void BM_SchipholCard(benchmark::State &state)
{
    FeedContext keyed;
    keyed.secret = [](const QString &) { return QStringLiteral("set"); }; // the board rows are on the card
    SchipholFeed feed(keyed, SchipholFeed::Seams{});
    // 300 aircraft on final take in 300 landings; 200 more tracked around the field.
    QJsonArray finals = QJsonDocument::fromJson(aircraftAnswer(300, 1)).object().value("ac").toArray();
    QList<QJsonObject> list;
    for (const QJsonValue &one : finals)
        list.append(one.toObject());
    feed.ingest(list);
    for (int i = 0; i < 200; ++i) {
        SchipholFeed::Plane plane;
        plane.callsign = QStringLiteral("TRA%1").arg(i);
        plane.lat = 52.2 + i * 0.001;
        plane.lon = 4.6 + i * 0.001;
        plane.track = 90;
        plane.height = 9000;
        plane.seen = QDateTime::currentDateTimeUtc();
        feed.setPlane(QStringLiteral("ex%1").arg(i), plane);
    }
    QList<SchipholFeed::Flight> arrivals;
    QList<SchipholFeed::Flight> departures;
    for (int i = 0; i < 6; ++i) {
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(600 * i);
        arrivals.append({QStringLiteral("KL%1").arg(i), at, at.addSecs(900), QStringLiteral("LHR"), {"SCH", "AIR"}, std::nullopt, false});
        departures.append({QStringLiteral("KL%1").arg(100 + i), at, std::nullopt, QStringLiteral("CDG"), {"SCH", "BRD"}, QStringLiteral("D4"), false});
    }
    feed.setBoard(arrivals, departures);
    for (auto _ : state)
        benchmark::DoNotOptimize(feed.snapshot(true));
}
BENCHMARK(BM_SchipholCard)->Unit(benchmark::kMicrosecond);

// jq's count of the placed aircraft in the same answer, once.
void timeJq()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ac.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(answer()) != answer().size())
        return;
    file.close();
    QElapsedTimer timer;
    timer.start();
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("[.ac[] | select(.lat and .lon)] | length"), path});
    if (!jq.waitForFinished(60000) || jq.exitCode() != 0) {
        std::printf("jq: not run\n");
        return;
    }
    std::printf("jq: %s aircraft in %lld ms (%lld bytes)\n", jq.readAllStandardOutput().trimmed().constData(),
                static_cast<long long>(timer.elapsed()), static_cast<long long>(answer().size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    timeJq();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
