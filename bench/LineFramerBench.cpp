// Line cutting of the bar's control channel: 100 MB of 300-byte lines fed in 64 KiB
// pieces, as the client reads them. Compare the line rate with `wc -l` on the same bytes
// (written to the path in QUILLMOR_FRAMER_DUMP when that is set).
#include "protocol/LineFramer.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {
constexpr qsizetype kStreamBytes = 100 * 1000 * 1000;
constexpr qsizetype kLineBytes = 300;
constexpr qsizetype kChunkBytes = 64 * 1024;

const QByteArray &stream()
{
    static const QByteArray bytes = [] {
        QByteArray line = "{\"act\":1000000,\"data\":{\"type\":\"GET_CPU\",\"payload\":\"";
        line += QByteArray(kLineBytes - line.size() - 4, 'x');
        line += "\"}}\n";
        QByteArray all;
        all.reserve(kStreamBytes + kLineBytes);
        while (all.size() + line.size() <= kStreamBytes)
            all += line;
        if (const QByteArray dump = qgetenv("QUILLMOR_FRAMER_DUMP"); !dump.isEmpty()) {
            QFile file(QString::fromLocal8Bit(dump));
            if (file.open(QIODevice::WriteOnly))
                file.write(all);
        }
        return all;
    }();
    return bytes;
}

void BM_FrameStream(benchmark::State &state)
{
    const QByteArray &bytes = stream();
    qint64 lines = 0;
    for (auto _ : state) {
        LineFramer framer;
        for (qsizetype at = 0; at < bytes.size(); at += kChunkBytes) {
            const QList<QByteArray> cut = framer.feed(QByteArrayView(bytes).sliced(at, std::min(kChunkBytes, bytes.size() - at)));
            lines += cut.size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FrameStream)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
