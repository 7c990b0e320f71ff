// Cost of the Logs page's work: one filter keystroke over a full ring of long lines, and a
// poll that finds nothing new; beside `grep -F -i` over the same lines for scale.
#include "foundation/WireLog.h"
#include "logs/LogLines.h"
#include "logs/LogWatcher.h"
#include "logs/pages/LogLineFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kLineChars = 300;

// Lines like the ring holds at full: a stamp, a marker and a frame, 300 characters each.
QStringList fullRing()
{
    QStringList lines;
    for (int i = 0; i < WireLog::ringCap; ++i) {
        QString line = QStringLiteral("2026-03-14 09:26:53.%1 %2 {\"act\":%3,\"data\":{\"deviceId\":\"VC-2K9QF3L8ZP\",\"n\":%4}")
                           .arg(i % 1000, 3, 10, QLatin1Char('0'))
                           .arg(i % 3 == 0 ? QStringLiteral(">>") : QStringLiteral("<<"))
                           .arg(i % 7 == 0 ? 30200 : 20)
                           .arg(i);
        line += QString(kLineChars - line.size(), QLatin1Char('x'));
        lines << line;
    }
    return lines;
}

void BM_FilterKeystroke(benchmark::State &state)
{
    LogLines lines;
    lines.apply({fullRing(), WireLog::ringCap, true});
    LogLineFilter filter;
    filter.setSourceModel(&lines);
    // Typing "30200" after "3020": each keystroke filters the whole ring again.
    bool longer = false;
    for (auto _ : state) {
        filter.setText(longer ? QStringLiteral("30200") : QStringLiteral("3020"));
        benchmark::DoNotOptimize(filter.rowCount());
        longer = !longer;
    }
    state.SetItemsProcessed(state.iterations() * WireLog::ringCap);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_IdlePollAtFullRing(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);
    log.setEnabled(true);
    for (const QString &line : fullRing())
        log.received(line);
    LogWatcher watcher(log, [] { return true; });
    watcher.poll();
    for (auto _ : state)
        watcher.poll();
    log.flush();
}
BENCHMARK(BM_IdlePollAtFullRing)->Unit(benchmark::kNanosecond);

// The same search done by grep over the same lines in a file, process start included.
void BM_GrepSameLines(benchmark::State &state)
{
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (grep.isEmpty()) {
        state.SkipWithError("grep is missing");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ring.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the lines");
        return;
    }
    file.write(fullRing().join(QLatin1Char('\n')).toUtf8());
    file.close();
    for (auto _ : state) {
        QProcess process;
        process.start(grep, {QStringLiteral("-F"), QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("30200"), path});
        process.waitForFinished();
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_GrepSameLines)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
