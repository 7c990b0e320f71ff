#include "platform/ToolRunner.h"

#include "foundation/KitLogging.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void setUp(QProcess &process)
{
    if (!onMainThread()) {
        // The parent-death signal follows the thread that forks: a child started from a
        // worker would be signalled when that worker ends.
        qCWarning(lcToolRunner).noquote() << "tool started off the main thread:" << process.program();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // In the child, between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127); // the parent died before the signal was armed
    });
}

// Appends what fits below the cap; true once the cap has been passed.
bool keep(QByteArray &into, const QByteArray &chunk, qsizetype &total, qsizetype cap)
{
    const qsizetype room = std::max<qsizetype>(0, cap - total);
    into.append(chunk.constData(), std::min(room, chunk.size()));
    total += chunk.size();
    return total > cap;
}

} // namespace

QString ToolResult::endText() const
{
    switch (end) {
    case End::exited:
        return QStringLiteral("exit %1").arg(exitCode);
    case End::crashed:
        return QStringLiteral("crashed");
    case End::timedOut:
        return QStringLiteral("timed out");
    case End::capped:
        return QStringLiteral("too much output");
    case End::notStarted:
        return QStringLiteral("not started");
    }
    return {};
}

void ToolRunner::prepare(QProcess &process)
{
    setUp(process);
    process.setStandardInputFile(QProcess::nullDevice());
}

namespace {
int underWay = 0; // main thread only
} // namespace

int ToolRunner::runsUnderWay()
{
    return underWay;
}

QCoro::Task<ToolResult> ToolRunner::run(ToolRun request)
{
    ++underWay;
    const auto counted = qScopeGuard([] { --underWay; });
    // Declared first, so it goes last; its handlers, which reach the locals below, are cut
    // before its destructor could still report an end.
    const std::unique_ptr<QProcess, void (*)(QProcess *)> process(new QProcess, [](QProcess *p) {
        p->disconnect();
        delete p;
    });
    setUp(*process);
    if (!request.environment.isEmpty()) {
        QProcessEnvironment environment = process->processEnvironment();
        for (const auto &[name, value] : request.environment)
            environment.insert(name, value);
        process->setProcessEnvironment(environment);
    }
    process->setProgram(request.program);
    process->setArguments(request.arguments);
    process->setProcessChannelMode(request.mergeErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    if (!request.input)
        process->setStandardInputFile(QProcess::nullDevice());

    ToolResult result;
    qsizetype total = 0;
    std::optional<ToolResult::End> stoppedAs;
    const OneShot<bool> ended; // true: exited; false: never started

    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, process.get(), [&process] { process->kill(); });
    const auto stop = [&](ToolResult::End why) {
        if (stoppedAs)
            return;
        stoppedAs = why;
        process->terminate();
        killer.start(Timing::workDuration(ToolRunner::killAfterSeconds));
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, process.get(), [&stop] { stop(ToolResult::End::timedOut); });

    const auto take = [&](QByteArray &into, QByteArray chunk) {
        if (keep(into, chunk, total, request.maxOutputBytes))
            stop(ToolResult::End::capped);
    };
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [&] { take(result.output, process->readAllStandardOutput()); });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(),
                     [&] { take(result.errors, process->readAllStandardError()); });
    QObject::connect(process.get(), &QProcess::finished, process.get(), [&ended] { ended.finish(true); });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish(false);
    });

    process->start(request.input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (request.input && process->state() != QProcess::NotRunning) {
        process->write(*request.input);
        process->closeWriteChannel(); // after the buffered bytes have been written
    }
    deadline.start(Timing::workDuration(request.timeoutSeconds));

    const bool started = co_await ended;
    deadline.stop();
    killer.stop();
    if (!started) {
        result.end = ToolResult::End::notStarted;
        co_return result;
    }
    take(result.output, process->readAllStandardOutput());
    if (!request.mergeErrors)
        take(result.errors, process->readAllStandardError());
    if (stoppedAs) {
        result.end = *stoppedAs;
    } else if (process->exitStatus() == QProcess::NormalExit) {
        result.end = ToolResult::End::exited;
        result.exitCode = process->exitCode();
    } else {
        result.end = ToolResult::End::crashed;
    }
    co_return result;
}
