// The token tally over a generated tree of Claude Code logs (200 MB: 400 logs modified today,
// half the lines with usage): the first snapshot, ten unchanged passes and one pass after 1 MB
// is appended, beside `cat` of the whole tree to /dev/null, with a warm page cache for both.
// Run: build/bench/bench_claudeusage [megabytes [fresh]]
#include "feeds/claude/ClaudeUsage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Peak resident size so far, in kB (VmHWM).
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QByteArray logLine(int i)
{
    const QByteArray text(300 + (i % 7) * 40, 'x');
    if (i % 2)
        return R"({"type":"user","timestamp":"2030-01-01T10:00:00Z","message":{"content":")" + text + "\"}}\n";
    return R"({"type":"assistant","timestamp":"2030-01-01T10:00:00Z","message":{"content":[{"type":"text","text":")" + text
           + R"("}],"usage":{"input_tokens":3,"output_tokens":40,"cache_creation_input_tokens":100,"cache_read_input_tokens":9000}}})" "\n";
}

double catSeconds(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$0\" -name '*.jsonl' -exec cat {} + > /dev/null"), root});
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    QTemporaryDir home;
    ClaudeUsage::Logs logs;
    logs.root = home.path() + QStringLiteral("/.claude/projects");
    const int files = 400;
    const qint64 perFile = megabytes * 1000000 / files;
    QByteArray block;
    for (int i = 0; block.size() < perFile; ++i)
        block += logLine(i);
    // Modified earlier today (at most two hours ago): counted for tokens, but past the 900-s
    // window in which each log's end is read for the waiting count. "fresh" as the first
    // argument keeps them new, so every pass also reads the 64,000-byte end of every log.
    const bool fresh = argc > 2 && QByteArray(argv[2]) == "fresh";
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime modified = std::max(now.addSecs(-7200), now.date().startOfDay().addSecs(1));
    for (int f = 0; f < files; ++f) {
        const QString folder = logs.root + QStringLiteral("/-work-p%1").arg(f % 20);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/s%1.jsonl").arg(f));
        file.open(QIODevice::WriteOnly);
        file.write(block);
        if (!fresh)
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    catSeconds(logs.root); // warm the page cache
    const double cat = catSeconds(logs.root);
    const qint64 baseKb = peakKb();

    ClaudeUsage::TallyBox box;
    QElapsedTimer timer;
    timer.start();
    const ClaudeUsage::Pass first = ClaudeUsage::snapshotPass(300, logs, box);
    const double firstSeconds = double(timer.nsecsElapsed()) / 1e9;
    double unchanged = 0;
    for (int i = 0; i < 10; ++i) {
        timer.restart();
        ClaudeUsage::snapshotPass(300, logs, box);
        unchanged = std::max(unchanged, double(timer.nsecsElapsed()) / 1e9);
    }
    QByteArray megabyte;
    for (int i = 0; megabyte.size() < 1000000; ++i)
        megabyte += logLine(i);
    QFile grown(logs.root + QStringLiteral("/-work-p0/s0.jsonl"));
    grown.open(QIODevice::Append);
    grown.write(megabyte);
    grown.close();
    timer.restart();
    const ClaudeUsage::Pass appended = ClaudeUsage::snapshotPass(300, logs, box);
    const double appendedSeconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("tree %lld MB in %d logs%s; cat %.3f s\n", megabytes, files, fresh ? " changed just now" : "", cat);
    std::printf("first pass   %.3f s (%.1fx cat), %lld bytes, %lld tokens\n", firstSeconds, firstSeconds / cat,
                qlonglong(first.consumed), qlonglong(first.snapshot.todayTokens));
    std::printf("unchanged    %.4f s (%.2f%% of cat), slowest of 10\n", unchanged, 100 * unchanged / cat);
    std::printf("appended 1MB %.4f s (%.2f%% of cat), %lld bytes\n", appendedSeconds, 100 * appendedSeconds / cat,
                qlonglong(appended.consumed));
    std::printf("peak RSS growth %.1f MB\n", double(peakKb() - baseKb) / 1024);
    return 0;
}
