// Log tails: long-running children of the tool that follow the bar's log, and the ending of
// those an earlier run of the application left behind.
#include "core/shared/AdbBridge.h"

#include "foundation/LineSplitter.h"
#include "foundation/OneShot.h"
#include "foundation/WireLog.h"
#include "platform/ProcessTable.h"
#include "platform/ToolRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QThreadPool>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

bool isTail(const QByteArrayList &argv, const QByteArray &tool, const QByteArray &tagArgument)
{
    static const QByteArray portSuffix = ':' + QByteArray::number(AdbBridge::port);
    return argv.size() == 8 && argv.at(0) == tool && argv.at(1) == "-s" && argv.at(2).endsWith(portSuffix)
           && argv.at(2).size() > portSuffix.size() && argv.at(3) == "logcat" && argv.at(4) == "-T" && argv.at(5) == "1"
           && argv.at(6) == "-s" && argv.at(7) == tagArgument;
}

// Off the main thread: reads /proc, not ps, because an orphan's new parent is often the
// user's service manager rather than process 1.
int endOrphans(const QString &adb, const QString &tag)
{
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    const QByteArray ownExecutable = ProcessTable::ownExecutable();
    const QByteArray tool = QFile::encodeName(adb);
    const QByteArray tagArgument = AdbBridge::tailArguments({}, tag).constLast().toUtf8();
    int ended = 0;
    for (const ProcessTable::Entry &process : ProcessTable::list()) {
        if (process.realUid != me || process.effectiveUid != me || process.parent == self)
            continue;
        if (!isTail(process.argv, tool, tagArgument))
            continue;
        if (process.parent != 1) {
            // A tail whose parent runs this program belongs to a running copy of it.
            if (ownExecutable.isEmpty() || ProcessTable::executable(process.parent) == ownExecutable)
                continue;
        }
        if (::kill(process.pid, SIGTERM) == 0)
            ++ended;
    }
    return ended;
}

} // namespace

QStringList AdbBridge::tailArguments(const QString &ip, const QString &tag)
{
    return {QStringLiteral("-s"), ip + u':' + QString::number(port), QStringLiteral("logcat"), QStringLiteral("-T"),
            QStringLiteral("1"), QStringLiteral("-s"), tag + QStringLiteral(":I")};
}

QProcess *AdbBridge::tailLog(const QString &tag, QObject *owner, std::function<void()> onExit,
                             std::function<void(const QString &line)> onLine) const
{
    // Checked here, so a missing tool gives nothing at once instead of a failure later.
    if (!find({path}))
        return nullptr;
    auto *process = new QProcess(owner);
    ToolRunner::prepare(*process);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProgram(path);
    process->setArguments(tailArguments(ip, tag));
    auto splitter = std::make_shared<LineSplitter>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, splitter, onLine] {
        const QByteArray chunk = process->readAllStandardOutput();
        splitter->feed(chunk, [&onLine](QByteArrayView line) { onLine(QString::fromUtf8(line)); });
    });
    if (onExit)
        QObject::connect(process, &QProcess::finished, process, [onExit] { onExit(); });
    process->start(QIODevice::ReadOnly);
    return process;
}

QCoro::Task<int> AdbBridge::endOrphanedTails(QString adb, QString tag)
{
    const OneShot<int> done;
    // Lives on this thread; the worker posts the count to it.
    const std::shared_ptr<QObject> mailbox(new QObject, [](QObject *object) { object->deleteLater(); });
    QThreadPool::globalInstance()->start([mailbox, done, adb, tag] {
        const int ended = endOrphans(adb, tag);
        QMetaObject::invokeMethod(mailbox.get(), [done, ended] { done.finish(ended); }, Qt::QueuedConnection);
    });
    const int ended = co_await done;
    if (ended > 0) {
        WireLog::shared().event(QStringLiteral("presence: ended %1 adb logcat tail%2 left over from an earlier run")
                                    .arg(ended)
                                    .arg(ended == 1 ? QString() : QStringLiteral("s")));
    }
    co_return ended;
}
