// SHA-256 of a vendor download: our reader against the system's sha256sum and openssl dgst,
// on one 256 MiB file in the page cache, in one run. Run: build/bench/bench_vendorhash
#include "vendor/VendorRelease.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kFileBytes = 256LL * 1024 * 1024;

// The file, written once for every benchmark of the run.
const QString &hashBenchFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("asset.apk"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        QByteArray block(8 * 1024 * 1024, '\0');
        QRandomGenerator random(7);
        for (qint64 written = 0; written < kFileBytes; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            out.write(block);
        }
        return file;
    }();
    return path;
}

void runTool(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    for (auto _ : state) {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(tool.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void VendorReleaseSha256(benchmark::State &state)
{
    const QString file = hashBenchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(VendorRelease::sha256(file));
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void Sha256sum(benchmark::State &state)
{
    runTool(state, QStringLiteral("sha256sum"), {hashBenchFile()});
}

void OpensslDgst(benchmark::State &state)
{
    runTool(state, QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), hashBenchFile()});
}

} // namespace

BENCHMARK(VendorReleaseSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
