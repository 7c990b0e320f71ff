// Cost of the tide gauge catalogue: a generated 20 MB metadata answer and the latest
// measurements of its gauges, parsed and evaluated as the picker's fetch does (gauges, then
// the levels of the last two days, sorted by name), beside jq running the same filter on the
// same files; and a cache hit, the picker's usual opening. Each side also runs once as a
// whole process of its own, for its time and peak resident memory. Targets: within twice
// jq's time, the cache hit under 50 ms.
#include "ProcessRun.h"
#include "feeds/tide/TideStations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char **environ;

namespace {

constexpr int kSeries = 20000;
constexpr int kPlaces = 12000;
constexpr int kLinksPerPlace = 10;

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray series(int id)
{
    // One in four a measured level series, one in eight the astronomical tide, the rest
    // other quantities the catalogue also lists.
    const bool level = id % 4 == 0;
    const bool tide = id % 8 == 1;
    const QByteArray quantity = level || tide ? "WATHTE" : (id % 2 ? "T" : "Q");
    const QByteArray process = tide ? "astronomisch" : (id % 16 == 4 ? "verwachting" : "meting");
    const QByteArray grouping = tide ? "GETETBRKD2" : "";
    return "{\"AquoMetadata_MessageID\":" + number(id)
           + ",\"Parameter_Wat_Omschrijving\":\"Waterhoogte Oppervlaktewater t.o.v. Normaal Amsterdams Peil in cm\""
             ",\"Grootheid\":{\"Code\":\"" + quantity + "\",\"Omschrijving\":\"Waterhoogte\"}"
             ",\"Hoedanigheid\":{\"Code\":\"NAP\",\"Omschrijving\":\"t.o.v. Normaal Amsterdams Peil\"}"
             ",\"Compartiment\":{\"Code\":\"OW\",\"Omschrijving\":\"Oppervlaktewater\"}"
             ",\"Eenheid\":{\"Code\":\"cm\",\"Omschrijving\":\"centimeter\"}"
             ",\"Parameter\":{\"Code\":\"NVT\",\"Omschrijving\":\"Waarde is niet van toepassing\"}"
             ",\"ProcesType\":\"" + process + "\",\"Groepering\":{\"Code\":\"" + grouping + "\",\"Omschrijving\":\"\"}"
             ",\"MeetApparaat\":{\"Code\":\"127\",\"Omschrijving\":\"Vlotter\"}}";
}

QByteArray placeCode(int place)
{
    return "gauge" + number(place) + (place % 5 ? "" : ".kanaal");
}

// The metadata answer: series, links of places to series, places.
QByteArray metadata()
{
    QByteArray out = "{\"Succesvol\":true,\"AquoMetadataLijst\":[";
    for (int id = 0; id < kSeries; ++id)
        out += (id ? "," : "") + series(id);
    out += "],\"AquoMetadataLocatieLijst\":[";
    for (int place = 0; place < kPlaces; ++place) {
        for (int link = 0; link < kLinksPerPlace; ++link) {
            // One place in three has a measured level series, one in six the tide as well.
            int id = (place * 7 + link * 13) % kSeries | 2; // never a multiple of 4, never 1 mod 8
            if (link == 0 && place % 3 == 0)
                id = (place * 4) % kSeries;
            if (link == 1 && place % 6 == 0)
                id = (place * 8 + 1) % kSeries;
            out += (place || link ? "," : "") + ("{\"AquoMetaData_MessageID\":" + number(id) + ",\"Locatie_MessageID\":" + number(100000 + place) + "}");
        }
    }
    out += "],\"LocatieLijst\":[";
    for (int place = 0; place < kPlaces; ++place) {
        out += (place ? "," : "") + ("{\"Locatie_MessageID\":" + number(100000 + place) + ",\"Coordinatenstelsel\":\"25831\",\"X\":"
                                     + number(594512 + place) + ".3,\"Y\":" + number(5760012 - place) + ".8,\"Naam\":\"Meetpunt " + number(place % 977)
                                     + " km " + number(place) + "\",\"Code\":\"" + placeCode(place) + "\"}");
    }
    return out + "]}";
}

// The measurements answer: most measured gauges with two levels, the latest an hour old,
// some with only a level older than two days.
QByteArray measurements(const QDateTime &now)
{
    const auto stamp = [](const QDateTime &at) { return at.toUTC().toString(Qt::ISODateWithMs).toLatin1(); };
    QByteArray out = "{\"Succesvol\":true,\"WaarnemingenLijst\":[";
    bool first = true;
    for (int place = 0; place < kPlaces; place += 3) {
        if (place % 15 == 9)
            continue; // no answer for this gauge
        const bool stale = place % 21 == 6;
        const QDateTime latest = now.addSecs(stale ? -200000 : -3600 - place % 600);
        QByteArray levels;
        for (int i = 0; i < 2; ++i) {
            levels += (i ? "," : "") + ("{\"Tijdstip\":\"" + stamp(latest.addSecs(-600 * (1 - i))) + "\",\"Meetwaarde\":{\"Waarde_Numeriek\":"
                                        + number(place % 400 - 150 + i) + ".4},\"WaarnemingMetadata\":{\"StatuswaardeLijst\":[\"Ongecontroleerd\"],"
                                        "\"KwaliteitswaardecodeLijst\":[\"00\"]}}");
        }
        out += (first ? "" : ",")
               + ("{\"Locatie\":{\"Locatie_MessageID\":" + number(100000 + place) + ",\"Code\":\"" + placeCode(place)
                  + "\"},\"AquoMetadata\":{\"ProcesType\":\"meting\",\"Grootheid\":{\"Code\":\"WATHTE\"},\"Hoedanigheid\":{\"Code\":\"NAP\"}},"
                    "\"MetingenLijst\":[" + levels + "]}");
        first = false;
    }
    return out + "]}";
}

// What the picker's fetch does with the two bodies.
QList<TideStations::Entry> evaluate(const QByteArray &metadataBody, const QByteArray &measurementsBody, const QDateTime &now)
{
    const QList<TideStations::Entry> found = TideStations::gauges(QJsonDocument::fromJson(metadataBody).object());
    return TideStations::measured(found, QJsonDocument::fromJson(measurementsBody).object(), now);
}

// jq doing the same: the measured and tide series, the places linked to them, the latest
// level after the cut of each such place, sorted by name.
const char *const kJqFilter = R"JQ(
($m[0]) as $md
| (reduce ($md.AquoMetadataLijst[] | select(.Grootheid.Code == "WATHTE" and .Hoedanigheid.Code == "NAP" and .Compartiment.Code == "OW")) as $s
    ({meas: {}, tide: {}};
     if $s.ProcesType == "meting" and (($s.Groepering.Code // "") == "") then .meas[$s.AquoMetadata_MessageID | tostring] = true
     elif $s.ProcesType == "astronomisch" and $s.Groepering.Code == "GETETBRKD2" then .tide[$s.AquoMetadata_MessageID | tostring] = true
     else . end)) as $series
| (reduce $md.AquoMetadataLocatieLijst[] as $l ({meas: {}, tide: {}};
    ($l.AquoMetaData_MessageID | tostring) as $k | ($l.Locatie_MessageID | tostring) as $p
    | (if $series.meas[$k] then .meas[$p] = true else . end) | (if $series.tide[$k] then .tide[$p] = true else . end))) as $places
| ([$md.LocatieLijst[] | select($places.meas[.Locatie_MessageID | tostring] and (.Code | type) == "string")
    | {code: .Code, name: (.Naam // .Code), tide: ($places.tide[.Locatie_MessageID | tostring] // false)}] | INDEX(.code)) as $gauges
| [$w[0].WaarnemingenLijst[] | .Locatie.Code as $c | select($gauges[$c])
    | ([.MetingenLijst[] | select(.Tijdstip > $cut)] | max_by(.Tijdstip)) as $last | select($last)
    | $gauges[$c] + {level: ($last.Meetwaarde.Waarde_Numeriek | round), at: $last.Tijdstip}]
| sort_by(.name | ascii_downcase) | length
)JQ";

// One whole process, its output kept.
ProcessRun runProcess(const std::vector<std::string> &arguments)
{
    QTemporaryDir folder;
    const std::string outPath = folder.filePath(QStringLiteral("out")).toStdString();
    ProcessRun run = spawnAndWait(arguments, outPath);
    QFile out(QString::fromStdString(outPath));
    if (run.ms >= 0 && out.open(QIODevice::ReadOnly))
        run.output = out.readAll().trimmed();
    return run;
}

struct Corpus {
    QTemporaryDir folder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray metadata;
    QByteArray measurements;
    QString metadataFile;
    QString measurementsFile;
    QString cacheFile;
};

Corpus &corpus()
{
    static Corpus shared = [] {
        Corpus made;
        made.metadata = metadata();
        made.measurements = measurements(made.now);
        made.metadataFile = made.folder.filePath(QStringLiteral("metadata.json"));
        made.measurementsFile = made.folder.filePath(QStringLiteral("measurements.json"));
        made.cacheFile = made.folder.filePath(QStringLiteral("tide-stations.json"));
        for (const auto &[path, bytes] : {std::pair{made.metadataFile, made.metadata}, std::pair{made.measurementsFile, made.measurements}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        }
        return made;
    }();
    return shared;
}

void BM_TideEvaluate(benchmark::State &state)
{
    const Corpus &files = corpus();
    qsizetype count = 0;
    for (auto _ : state)
        count = evaluate(files.metadata, files.measurements, files.now).size();
    state.counters["gauges"] = double(count);
    state.SetBytesProcessed(state.iterations() * (files.metadata.size() + files.measurements.size()));
}
BENCHMARK(BM_TideEvaluate)->Unit(benchmark::kMillisecond);

// The picker opening with a cache under a day old: read, checked, no request.
void BM_TideCacheHit(benchmark::State &state)
{
    const Corpus &files = corpus();
    const QByteArray bytes = TideStations::writeCache({files.now, evaluate(files.metadata, files.measurements, files.now)});
    QFile file(files.cacheFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("could not write the cache");
        return;
    }
    file.close();
    // An address nothing answers on: a miss would show as an error, not as a quick fetch.
    const TideStations::Service service{QUrl(QStringLiteral("http://127.0.0.1:9")), files.cacheFile};
    qsizetype count = 0;
    for (auto _ : state) {
        const TideStations::Listed listed = QCoro::waitFor(TideStations::catalogue(service));
        if (listed.error) {
            state.SkipWithError(qPrintable(*listed.error));
            return;
        }
        count = listed.entries.size();
    }
    state.counters["gauges"] = double(count);
    state.counters["cacheBytes"] = double(bytes.size());
}
BENCHMARK(BM_TideCacheHit)->Unit(benchmark::kMillisecond);

// Each side as a process of its own, three runs each, best time and its peak memory.
void compareWithJq(const char *self)
{
    const Corpus &files = corpus();
    std::printf("metadata %.1f MB, measurements %.1f MB\n", files.metadata.size() / 1e6, files.measurements.size() / 1e6);
    const std::string cut = files.now.addSecs(-qint64(TideStations::measuredWithin)).toString(Qt::ISODateWithMs).toStdString();
    const auto best = [](const std::vector<std::string> &arguments) { return bestOfThree(runProcess, arguments); };
    const ProcessRun ours = best({self, "--evaluate", files.metadataFile.toStdString(), files.measurementsFile.toStdString(),
                                  std::to_string(files.now.toMSecsSinceEpoch())});
    const ProcessRun jq = best({"jq", "-n", "--arg", "cut", cut, "--slurpfile", "m", files.metadataFile.toStdString(), "--slurpfile", "w",
                                files.measurementsFile.toStdString(), kJqFilter});
    std::printf("process, read + evaluate: %.0f ms, peak %ld KiB, %s gauges\n", ours.ms, ours.peakKiB, ours.output.constData());
    if (jq.ms < 0) {
        std::printf("jq: not run\n");
        return;
    }
    std::printf("jq, same filter: %.0f ms, peak %ld KiB, %s gauges\n", jq.ms, jq.peakKiB, jq.output.constData());
    std::printf("ratio to jq: time %.2f, peak memory %.2f\n", ours.ms / jq.ms, double(ours.peakKiB) / double(jq.peakKiB));
}

// The child's side of the comparison: read both files, evaluate once, print the count.
int evaluateOnce(char **argv)
{
    QFile metadataFile(QString::fromLocal8Bit(argv[2]));
    QFile measurementsFile(QString::fromLocal8Bit(argv[3]));
    if (!metadataFile.open(QIODevice::ReadOnly) || !measurementsFile.open(QIODevice::ReadOnly))
        return 1;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QByteArray(argv[4]).toLongLong(), QTimeZone::utc());
    std::printf("%lld\n", static_cast<long long>(evaluate(metadataFile.readAll(), measurementsFile.readAll(), now).size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArrayView(argv[1]) == "--evaluate")
        return evaluateOnce(argv);
    compareWithJq(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
