// Cost of WireLog::log with redaction on typical bar frames, and of a call while off.
#include "foundation/WireLog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
const QStringList &frames()
{
    static const QStringList lines{
        QStringLiteral(R"({"act":30200,"data":{"deviceId":"VC-2K9QF3L8ZP","propertyId":4},"id":"5f0c2a9e8b7d4c1f9a6e3b2d1c0f9e8d"})"),
        QStringLiteral(R"({"act":100,"data":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","id":"0d9f8e7c6b5a4d3c2b1a0f9e8d7c6b5a"})"),
        QStringLiteral(R"(POST http://192.168.1.40:8080/upload?serialNo=VC2K9QF3L8ZP -> 200 {"code":200,"msg":"ok","data":{"path":"/sdcard/cube/1.tar.gz"}})"),
        QStringLiteral(R"({"act":20,"code":200,"data":{"cpu":12,"mem":48,"net":{"rx":1234,"tx":99},"lat":52.37403,"lon":4.89517},"id":"aa"})"),
    };
    return lines;
}

void BM_Redact(benchmark::State &state)
{
    const QStringList &lines = frames();
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (const QString &line : lines) {
            benchmark::DoNotOptimize(WireLog::redact(line));
            bytes += line.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Redact);

void BM_LogOn(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);
    log.setEnabled(true);
    const QStringList &lines = frames();
    for (auto _ : state) {
        for (const QString &line : lines)
            log.received(line);
    }
    log.flush();
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_LogOn);

void BM_LogOff(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);
    const QString line = frames().first();
    for (auto _ : state)
        log.received(line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogOff);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
