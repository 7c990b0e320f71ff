// The tool runner and the log-tail splitter beside the plain ways to do the same:
// - ToolRunner on /bin/true, 1000 runs one after another, beside posix_spawn + waitpid;
// - LineSplitter on 50 MB of logcat-like lines fed in random pieces, counting the lines that
//   hold the proximity marker, beside `grep -cF` on the same bytes in a file.
// Each side runs three times and its best time counts. Prints both ratios.
#include "foundation/LineSplitter.h"
#include "platform/ToolRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr int kRuns = 1000;
constexpr qsizetype kStreamBytes = 50 * 1000 * 1000;
const char kMarker[] = "onProximityTriggerSignalReport";

qint64 spawnTrue()
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRuns; ++i) {
        pid_t pid = 0;
        char program[] = "/bin/true";
        char *argv[] = {program, nullptr};
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return clock.elapsed();
}

QCoro::Task<qint64> runnerTrue()
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRuns; ++i) {
        ToolRun run;
        run.program = QStringLiteral("/bin/true");
        auto running = ToolRunner::run(run);
        const ToolResult result = co_await std::move(running);
        if (!result.succeeded())
            co_return -1;
    }
    co_return clock.elapsed();
}

QByteArray logcatStream()
{
    QRandomGenerator random(42);
    QByteArray all;
    all.reserve(kStreamBytes + 512);
    while (all.size() < kStreamBytes) {
        all += "03-14 09:26:53.589  1234  1300 I QLinkRuvuzIvod++++++++++: ";
        const int filler = int(random.bounded(20, 160));
        for (int i = 0; i < filler; ++i)
            all += char('a' + random.bounded(26));
        if (random.bounded(100) == 0)
            all += kMarker;
        all += '\n';
    }
    return all;
}

qint64 splitterCount(const QByteArray &stream, qint64 &matches)
{
    QRandomGenerator random(7);
    QElapsedTimer clock;
    clock.start();
    LineSplitter splitter;
    matches = 0;
    const size_t markerLength = std::strlen(kMarker);
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype piece = std::min(stream.size() - at, qsizetype(random.bounded(1, 65536)));
        splitter.feed(QByteArrayView(stream).sliced(at, piece), [&](QByteArrayView line) {
            if (memmem(line.data(), size_t(line.size()), kMarker, markerLength))
                ++matches;
        });
        at += piece;
    }
    return clock.elapsed();
}

qint64 grepCount(const QString &file, qint64 &matches)
{
    QElapsedTimer clock;
    clock.start();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const QByteArray path = QFile::encodeName(file);
    char grep[] = "/usr/bin/grep";
    char count[] = "-cF";
    char *argv[] = {grep, count, const_cast<char *>(kMarker), const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, grep, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char out[64] = {};
    const ssize_t got = read(pipeFds[0], out, sizeof out - 1);
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    matches = got > 0 ? std::atoll(out) : -1;
    return spawned == 0 ? clock.elapsed() : -1;
}

QCoro::Task<> measure()
{
    qint64 bestRunner = -1;
    qint64 bestSpawn = -1;
    for (int round = 0; round < 3; ++round) {
        auto running = runnerTrue();
        const qint64 runner = co_await std::move(running);
        const qint64 spawn = spawnTrue();
        bestRunner = bestRunner < 0 ? runner : std::min(bestRunner, runner);
        bestSpawn = bestSpawn < 0 ? spawn : std::min(bestSpawn, spawn);
    }
    std::printf("ToolRunner /bin/true x%d: %lld ms; posix_spawn+waitpid: %lld ms; ratio %.2f\n", kRuns,
                qint64(bestRunner), qint64(bestSpawn), double(bestRunner) / double(std::max<qint64>(1, bestSpawn)));

    const QByteArray stream = logcatStream();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("logcat.txt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(stream) != stream.size()) {
        std::printf("cannot write %s\n", qPrintable(file));
        QCoreApplication::exit(1);
        co_return;
    }
    out.close();
    qint64 bestSplit = -1;
    qint64 bestGrep = -1;
    qint64 splitMatches = 0;
    qint64 grepMatches = 0;
    for (int round = 0; round < 3; ++round) {
        const qint64 split = splitterCount(stream, splitMatches);
        const qint64 grep = grepCount(file, grepMatches);
        bestSplit = bestSplit < 0 ? split : std::min(bestSplit, split);
        bestGrep = bestGrep < 0 ? grep : std::min(bestGrep, grep);
    }
    std::printf("LineSplitter on %lld MB: %lld ms (%lld lines with the marker); grep -cF: %lld ms (%lld); ratio %.2f\n",
                qint64(stream.size() / 1000000), qint64(bestSplit), qint64(splitMatches), qint64(bestGrep), qint64(grepMatches),
                double(bestSplit) / double(std::max<qint64>(1, bestGrep)));
    QCoreApplication::exit(splitMatches == grepMatches ? 0 : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { measure(); });
    return app.exec();
}
