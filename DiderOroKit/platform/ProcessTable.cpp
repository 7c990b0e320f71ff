#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace {

const QString kProc = QStringLiteral("/proc/");

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> link(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    if (length < 0 || size_t(length) >= sizeof target)
        return std::nullopt;
    return QByteArray(target, qsizetype(length));
}

std::optional<long> procNumber(QByteArrayView text)
{
    bool ok = false;
    const long value = text.trimmed().toLong(&ok);
    return ok ? std::optional<long>(value) : std::nullopt;
}

} // namespace

std::optional<ProcessTable::Entry> ProcessTable::read(pid_t pid)
{
    const QString dir = kProc + QString::number(pid);
    const std::optional<QByteArray> stat = readWhole(dir + QStringLiteral("/stat"));
    const std::optional<QByteArray> status = readWhole(dir + QStringLiteral("/status"));
    const std::optional<QByteArray> cmdline = readWhole(dir + QStringLiteral("/cmdline"));
    if (!stat || !status || !cmdline)
        return std::nullopt;
    Entry entry;
    entry.pid = pid;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    const std::optional<long> parent = fields.size() > 1 ? procNumber(fields.at(1)) : std::nullopt;
    if (!parent)
        return std::nullopt;
    entry.parent = pid_t(*parent);
    bool haveUid = false;
    for (const QByteArray &line : status->split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        const std::optional<long> real = ids.size() > 1 ? procNumber(ids.at(0)) : std::nullopt;
        const std::optional<long> effective = ids.size() > 1 ? procNumber(ids.at(1)) : std::nullopt;
        if (!real || !effective)
            return std::nullopt;
        entry.realUid = uid_t(*real);
        entry.effectiveUid = uid_t(*effective);
        haveUid = true;
        break;
    }
    if (!haveUid)
        return std::nullopt;
    QByteArray args = *cmdline;
    if (args.endsWith('\0'))
        args.chop(1);
    if (!args.isEmpty())
        entry.argv = args.split('\0');
    return entry;
}

QList<ProcessTable::Entry> ProcessTable::list()
{
    QList<Entry> entries;
    const QStringList names = QDir(kProc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        if (std::optional<Entry> entry = read(pid_t(pid)))
            entries.append(std::move(*entry));
    }
    return entries;
}

bool ProcessTable::isRunning(pid_t pid)
{
    const std::optional<QByteArray> stat = readWhole(kProc + QString::number(pid) + QStringLiteral("/stat"));
    const qsizetype close = stat ? stat->lastIndexOf(')') : -1;
    if (close < 0 || close + 2 >= stat->size())
        return false;
    const char state = stat->at(close + 2);
    return state != 'Z' && state != 'X';
}

std::optional<QByteArray> ProcessTable::executable(pid_t pid)
{
    return link("/proc/" + QByteArray::number(pid) + "/exe");
}

QByteArray ProcessTable::ownExecutable()
{
    return link("/proc/self/exe").value_or(QByteArray());
}
