// Cost of the cask page: the card for a collection of 500 rows over 200 whiskies whose price
// histories hold 1,500 daily points each, built cold and answered from its memo, beside jq
// doing the same 30-day and 48-point spark lookups on the same "cask-cache.json"; and the
// import of a 10,000-row .xlsx export (written by python3-openpyxl), beside openpyxl reading
// it in read-only mode. Each side also runs once as a whole process of its own, three times,
// best time and its peak resident memory; the ratios come from those runs.
#include "ProcessRun.h"
#include "feeds/FeedContext.h"
#include "feeds/FeedDays.h"
#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskCache.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskImport.h"
#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRows = 500;
constexpr int kWhiskies = 200;
constexpr int kHistoryPoints = 1500;
// The header and 9,999 bottles: the most rows a worksheet gives the import.
constexpr int kSheetRows = 10000;
// What the card uses: a 24-month spark of 48 points, the change over 30 days.
constexpr int kSparkMonths = 24;
constexpr int kSparkPoints = 48;

QString whiskyId(int whisky)
{
    return QStringLiteral("WB%1").arg(100000 + whisky * 37);
}

// A priced whisky: a daily history, newest first, drifting around a base price.
WhiskyStats::Pricing pricing(int whisky, const QDateTime &now)
{
    WhiskyStats::Pricing p;
    p.whiskyId = whiskyId(whisky);
    const double base = 60.0 + whisky * 3.5;
    for (int day = 0; day < kHistoryPoints; ++day)
        p.history.append({FeedDays::text(now.addDays(-day)), base + (day * 7 + whisky) % 41 - 20 + (kHistoryPoints - day) * 0.05});
    p.marketValue = p.history.first().v;
    p.marketValueDate = p.history.first().d;
    p.latestDate = p.history.at(3).d;
    p.latestAvg = p.history.at(3).v;
    p.latestMin = *p.latestAvg - 4;
    p.latestMax = *p.latestAvg + 6;
    p.latestTrades = 3;
    p.maxDate = p.history.at(400).d;
    p.maxPrice = base + 40;
    p.y12Change = 4.5;
    p.y12Min = base - 10;
    p.y12Max = base + 25;
    p.y12Avg = base + 5;
    p.y12Trades = 17;
    p.totalTrades = 240;
    return p;
}

QList<CaskBottle> bottles()
{
    QList<CaskBottle> out;
    for (int row = 0; row < kRows; ++row) {
        const int whisky = row % kWhiskies;
        std::optional<double> price;
        std::optional<QString> bought;
        if (row % 3)
            price = 55.0 + row % 90;
        if (row % 4)
            bought = QDate(2019 + row % 6, 1 + row % 12, 1 + row % 28).toString(Qt::ISODate);
        out.append(CaskBottle{QStringLiteral("ROW-%1").arg(row), whiskyId(whisky), QStringLiteral("Distillery %1 %2 years").arg(whisky).arg(8 + row % 20),
                              1 + row % 3, price, bought});
    }
    return out;
}

CaskCache cache(const QDateTime &now)
{
    CaskCache made;
    for (int whisky = 0; whisky < kWhiskies; ++whisky) {
        CaskCache::Entry entry;
        entry.pricing = pricing(whisky, now);
        entry.pricedAt = now.addDays(-(whisky % 20));
        made.entries.insert(whiskyId(whisky), entry);
    }
    return made;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One whole process, started from a small one of its own: a child's peak memory counts the
// memory of whoever started it (the kernel keeps the larger mark across exec), and this
// process holds the generated files.
ProcessRun runProcess(const std::vector<std::string> &arguments)
{
    QTemporaryDir folder;
    const std::string outPath = folder.filePath(QStringLiteral("out")).toStdString();
    const std::string reportPath = folder.filePath(QStringLiteral("report")).toStdString();
    std::vector<std::string> hop{QCoreApplication::applicationFilePath().toStdString(), "--measure", reportPath};
    hop.insert(hop.end(), arguments.begin(), arguments.end());
    ProcessRun run;
    if (spawnAndWait(hop, outPath).ms < 0)
        return run;
    QFile report(QString::fromStdString(reportPath));
    QFile out(QString::fromStdString(outPath));
    if (!report.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadOnly))
        return run;
    const QList<QByteArray> figures = report.readAll().split(' ');
    if (figures.size() != 2)
        return run;
    run.ms = figures.at(0).toDouble();
    run.peakKiB = figures.at(1).toLong();
    run.output = out.readAll().trimmed();
    return run;
}

// An export written by openpyxl in write mode: numeric IDs, some rows in another currency,
// a row without an ID now and then. openpyxl writes its texts inline, so the workbook has no
// shared strings part. Debian's own interpreter runs both scripts: it has the package, and
// another python3 may come first on PATH.
const char *const kWriteSheet = R"PY(
import sys, datetime, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Collection"
sheet.append(["WBID", "Name", "Bottle count", "Purchase price", "Currency", "Purchase date", "Notes"])
for row in range(int(sys.argv[2]) - 1):
    wbid = None if row % 97 == 5 else 100000 + (row % 2500) * 37
    sheet.append([wbid, "Distillery %d %d years" % (row % 2500, 8 + row % 20), 1 + row % 3, 40.5 + row % 150,
                  "GBP" if row % 11 == 0 else "EUR", datetime.date(2015 + row % 10, 1 + row % 12, 1 + row % 28), "shelf %d" % (row % 40)])
book.save(sys.argv[1])
)PY";

// openpyxl reading the same export read-only, folding the rows by Whisky ID as the import
// does: the distinct whiskies and the bottles they hold.
const char *const kReadSheet = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = book.worksheets[0].iter_rows(values_only=True)
names = [str(c or "").replace(" ", "").lower() for c in next(rows)]
at = {n: i for i, n in enumerate(names)}
held = {}
for row in rows:
    wbid = row[at["wbid"]]
    if wbid is None:
        continue
    key = "WB%d" % int(wbid)
    count = row[at["bottlecount"]] or 1
    held[key] = held.get(key, 0) + int(count)
print(len(held), sum(held.values()))
)PY";

// jq doing the card's lookups: per whisky the value 30 days back and 48 spark points over
// the last 24 months (or since the oldest point), each the first point not after its day.
const char *const kJqFilter = R"JQ(
[.entries[] | .pricing | select(.marketValue // .latestAvg) | (.marketValue // .latestAvg) as $value | .history as $h
 | ($h[-1].d + "T00:00:00Z" | fromdateiso8601) as $oldest
 | ([$back, $oldest] | max) as $start | (($now - $start) / ($points - 1)) as $step
 | {d30: (first($h[] | select(.d <= $d30) | .v) // $value),
    spark: [range($points) | ($start + . * $step | round | todate[0:10]) as $at | first($h[] | select(.d <= $at) | .v)]}]
| "\(length) \(map(.spark | length) | add)"
)JQ";

struct Corpus {
    QTemporaryDir folder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    QString cacheFile;
    QString sheetFile;
    bool sheetWritten = false;
};

Corpus &corpus()
{
    static Corpus shared = [] {
        Corpus made;
        made.cacheFile = made.folder.filePath(QStringLiteral("cask-cache.json"));
        if (!writeFile(made.folder.filePath(QStringLiteral("cask.json")), CaskBottles::encode(bottles()))
            || !writeFile(made.cacheFile, cache(made.now).encode()))
            std::fprintf(stderr, "could not write the collection files in %s\n", qPrintable(made.folder.path()));
        made.sheetFile = made.folder.filePath(QStringLiteral("export.xlsx"));
        made.sheetWritten = runProcess({"/usr/bin/python3", "-c", kWriteSheet, made.sheetFile.toStdString(), std::to_string(kSheetRows)}).ms >= 0;
        return made;
    }();
    return shared;
}

// A cask feed over the corpus's files at a pinned time; nothing answers at its address.
std::unique_ptr<CaskFeed> feedOver(const QString &folder)
{
    FeedContext context;
    context.pageId = QStringLiteral("cask");
    context.secret = [](const QString &name) { return name == u"whiskystats" ? QStringLiteral("bench-key") : QString(); };
    context.installedOrWanted = [] { return true; };
    return std::make_unique<CaskFeed>(context, CaskFeed::Seams{folder, QUrl(QStringLiteral("http://127.0.0.1:9")), nullptr});
}

// The distinct whiskies of a card and the spark points drawn for them.
QByteArray sparkTally(const QJsonObject &card)
{
    QSet<QString> seen;
    qint64 points = 0;
    for (const QJsonValue &row : card.value(QLatin1String("bottles")).toArray()) {
        const QJsonObject object = row.toObject();
        if (!object.contains(QLatin1String("spark")) || seen.contains(object.value(QLatin1String("wid")).toString()))
            continue;
        seen.insert(object.value(QLatin1String("wid")).toString());
        points += object.value(QLatin1String("spark")).toArray().size();
    }
    return QByteArray::number(seen.size()) + ' ' + QByteArray::number(points);
}

// The memo holds one card per day; two pinned moments a day apart make every snapshot a
// rebuild, with the same lookups each time.
void BM_CaskCardCold(benchmark::State &state)
{
    Corpus &files = corpus();
    const QDateTime moments[2] = {files.now, files.now.addDays(-1)};
    int turn = 0;
    Timing::setWallClock([&] { return moments[turn]; });
    const std::unique_ptr<CaskFeed> feed = feedOver(files.folder.path());
    qsizetype rows = 0;
    for (auto _ : state) {
        turn ^= 1;
        rows = feed->snapshot().value(QLatin1String("bottles")).toArray().size();
    }
    Timing::setWallClock({});
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CaskCardCold)->Unit(benchmark::kMillisecond);

void BM_CaskCardMemoHit(benchmark::State &state)
{
    Corpus &files = corpus();
    Timing::setWallClock([&] { return files.now; });
    const std::unique_ptr<CaskFeed> feed = feedOver(files.folder.path());
    feed->snapshot();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = feed->snapshot().value(QLatin1String("bottles")).toArray().size();
    Timing::setWallClock({});
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CaskCardMemoHit)->Unit(benchmark::kMicrosecond);

// The import as the pane runs it: unzip for the parts, the parse on the thread pool.
void BM_CaskImportXlsx(benchmark::State &state)
{
    const Corpus &files = corpus();
    if (!files.sheetWritten) {
        state.SkipWithError("no export: python3-openpyxl is not installed");
        return;
    }
    qsizetype whiskies = 0;
    for (auto _ : state) {
        try {
            whiskies = QCoro::waitFor(CaskImport::read(files.sheetFile)).bottles.size();
        } catch (const CaskImport::Failure &failure) {
            state.SkipWithError(qPrintable(failure.description()));
            return;
        }
    }
    state.counters["whiskies"] = double(whiskies);
}
BENCHMARK(BM_CaskImportXlsx)->Unit(benchmark::kMillisecond);

void printRatio(const char *what, const ProcessRun &ours, const char *other, const ProcessRun &theirs)
{
    std::printf("%s, this program: %.0f ms, peak %ld KiB, %s\n", what, ours.ms, ours.peakKiB, ours.output.constData());
    if (theirs.ms < 0) {
        std::printf("%s, %s: not run\n", what, other);
        return;
    }
    std::printf("%s, %s: %.0f ms, peak %ld KiB, %s\n", what, other, theirs.ms, theirs.peakKiB, theirs.output.constData());
    std::printf("%s, ratio to %s: time %.2f, peak memory %.2f\n", what, other, ours.ms / theirs.ms, double(ours.peakKiB) / double(theirs.peakKiB));
}

void compare(const char *self)
{
    Corpus &files = corpus();
    std::printf("cask-cache.json %.1f MB (%d whiskies x %d points), cask.json %d rows\n", double(QFileInfo(files.cacheFile).size()) / 1e6, kWhiskies,
                kHistoryPoints, kRows);
    const QDateTime now = files.now;
    const auto seconds = [](const QDateTime &at) { return std::to_string(double(at.toMSecsSinceEpoch()) / 1000.0); };
    const ProcessRun card = bestOfThree(runProcess, {self, "--card", files.folder.path().toStdString(), std::to_string(now.toMSecsSinceEpoch())});
    const ProcessRun jq = bestOfThree(runProcess, {"jq", "-r", "--argjson", "now", seconds(now), "--argjson", "back", seconds(now.addMonths(-kSparkMonths)), "--argjson", "points",
                                       std::to_string(kSparkPoints), "--arg", "d30",
                                       FeedDays::text(now.addDays(-30)).toStdString(), kJqFilter, files.cacheFile.toStdString()});
    printRatio("card from the files (whiskies, spark points)", card, "jq", jq);
    if (!files.sheetWritten) {
        std::printf("import: skipped, python3-openpyxl is not installed (apt install python3-openpyxl)\n");
        return;
    }
    std::printf("export.xlsx %.1f MB, %d rows with the header\n", double(QFileInfo(files.sheetFile).size()) / 1e6, kSheetRows);
    const ProcessRun import = bestOfThree(runProcess, {self, "--import", files.sheetFile.toStdString()});
    const ProcessRun openpyxl = bestOfThree(runProcess, {"/usr/bin/python3", "-c", kReadSheet, files.sheetFile.toStdString()});
    printRatio("import (whiskies, bottles)", import, "openpyxl read-only", openpyxl);
}

// The child's sides: the card from the files at a given moment; the import of an export.
int cardOnce(char **argv)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QByteArray(argv[3]).toLongLong(), QTimeZone::utc());
    Timing::setWallClock([now] { return now; });
    const std::unique_ptr<CaskFeed> feed = feedOver(QString::fromLocal8Bit(argv[2]));
    std::printf("%s\n", sparkTally(feed->snapshot()).constData());
    return 0;
}

// The small process between this program and a measured one: runs the rest of the command
// line and writes its time and peak memory to the report file.
int measureOnce(int argc, char **argv)
{
    const ProcessRun run = spawnAndWait(std::vector<std::string>(argv + 3, argv + argc), {});
    QFile report(QString::fromLocal8Bit(argv[2]));
    if (run.ms < 0 || !report.open(QIODevice::WriteOnly))
        return 1;
    report.write(QByteArray::number(run.ms) + ' ' + QByteArray::number(qint64(run.peakKiB)));
    return 0;
}

int importOnce(char **argv)
{
    try {
        const CaskImport::Result result = QCoro::waitFor(CaskImport::read(QString::fromLocal8Bit(argv[2])));
        std::printf("%lld %lld\n", static_cast<long long>(result.bottles.size()), static_cast<long long>(result.total));
        return 0;
    } catch (const CaskImport::Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Days are read in this computer's zone; jq reads them in UTC. One zone for both sides.
    qputenv("TZ", "UTC");
    tzset();
    if (argc > 3 && QByteArrayView(argv[1]) == "--measure")
        return measureOnce(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArrayView(argv[1]) == "--card")
        return cardOnce(argv);
    if (argc == 3 && QByteArrayView(argv[1]) == "--import")
        return importOnce(argv);
    compare(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
