#include "support/FakeAdb.h"

#include "support/TreePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <signal.h>
#include <sys/stat.h>

namespace {

const char *const kStateVariable = "FAKE_ADB_STATE";

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        qFatal("FakeAdb: cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray readJournalFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList lines(const QByteArray &bytes)
{
    QStringList out;
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.isEmpty())
            out.append(QString::fromUtf8(line));
    }
    return out;
}

} // namespace

QString FakeAdb::scriptPath()
{
    return TreePaths::source(QStringLiteral("tests/support/fake-adb"));
}

QString FakeAdb::childProgram()
{
    return TreePaths::testChild();
}

FakeAdb::FakeAdb()
    : FakeAdb(QString())
{
}

FakeAdb::FakeAdb(const QString &folder)
    : m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = m_dir.emplace().path();
    m_hadState = qEnvironmentVariableIsSet(kStateVariable);
    m_previousState = qgetenv(kStateVariable);
    QDir().mkpath(state() + QStringLiteral("/out"));
    copyTo(QStringLiteral("adb"));
    qputenv(kStateVariable, QFile::encodeName(state()));
}

FakeAdb::~FakeAdb()
{
    if (const std::optional<qint64> pid = grandchildPid())
        ::kill(pid_t(*pid), SIGKILL);
    if (m_hadState)
        qputenv(kStateVariable, m_previousState);
    else
        qunsetenv(kStateVariable);
}

QString FakeAdb::path() const
{
    return m_folder + QStringLiteral("/adb");
}

QString FakeAdb::state() const
{
    return m_folder + QStringLiteral("/state");
}

QString FakeAdb::copyTo(const QString &relative) const
{
    const QString target = m_folder + u'/' + relative;
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::copy(scriptPath(), target))
        qFatal("FakeAdb: cannot copy %s to %s", qPrintable(scriptPath()), qPrintable(target));
    ::chmod(QFile::encodeName(target).constData(), 0755);
    return target;
}

void FakeAdb::rule(const QString &glob, const QString &action)
{
    append(state() + QStringLiteral("/answers"), (glob + u'\t' + action + u'\n').toUtf8());
}

QString FakeAdb::output(const QByteArray &bytes)
{
    const QString name = QStringLiteral("o%1").arg(++m_outputs);
    append(state() + QStringLiteral("/out/") + name, bytes);
    return name;
}

void FakeAdb::print(const QString &glob, const QByteArray &bytes)
{
    rule(glob, QStringLiteral("print ") + output(bytes));
}

void FakeAdb::error(const QString &glob, const QByteArray &bytes)
{
    rule(glob, QStringLiteral("error ") + output(bytes));
}

void FakeAdb::after(const QString &glob, double seconds, const QByteArray &bytes)
{
    rule(glob, QStringLiteral("after %1 print ").arg(seconds, 0, 'f', 3) + output(bytes));
}

void FakeAdb::hang(const QString &glob)
{
    rule(glob, QStringLiteral("hang"));
}

void FakeAdb::stubborn(const QString &glob)
{
    rule(glob, QStringLiteral("stubborn"));
}

void FakeAdb::grandchild(const QString &glob, const QByteArray &bytes)
{
    rule(glob, QStringLiteral("grandchild ") + output(bytes));
}

QString FakeAdb::fifo(const QString &glob)
{
    const QString name = QStringLiteral("fifo%1").arg(++m_outputs);
    const QString fifoPath = state() + u'/' + name;
    if (::mkfifo(QFile::encodeName(fifoPath).constData(), 0600) != 0)
        qFatal("FakeAdb: cannot make the FIFO %s", qPrintable(fifoPath));
    rule(glob, QStringLiteral("fifo ") + name);
    return fifoPath;
}

void FakeAdb::sequence(const QString &glob, const QList<QByteArray> &lines)
{
    QByteArray all;
    for (const QByteArray &line : lines)
        all += line + '\n';
    rule(glob, QStringLiteral("sequence ") + output(all));
}

void FakeAdb::packetFilter(const QString &glob)
{
    rule(glob, QStringLiteral("iptables"));
}

void FakeAdb::setFilterWriteDelay(double seconds)
{
    QFile file(state() + QStringLiteral("/write-delay"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(seconds, 'f', 3));
}

void FakeAdb::clearRules()
{
    QFile::remove(state() + QStringLiteral("/answers"));
}

void FakeAdb::healthyBar(const QString &ip)
{
    const QString target = ip + QStringLiteral(":5555");
    print(QStringLiteral("connect ") + target, "connected to " + target.toUtf8() + '\n');
    print(QStringLiteral("-s ") + target + QStringLiteral(" get-state"), "device\n");
    packetFilter(QStringLiteral("-s ") + target + QStringLiteral(" shell iptables *"));
    packetFilter(QStringLiteral("-s ") + target + QStringLiteral(" shell for t in iptables*"));
    print(QStringLiteral("-s ") + target + QStringLiteral(" shell cat /proc/sys/kernel/random/boot_id"),
          "5f2d1c3e-0a4b-4c6d-8e9f-102132435465\n");
    print(QStringLiteral("-s ") + target + QStringLiteral(" shell getprop sys.boot_completed"), "1\n");
}

void FakeAdb::resolvesHome(const std::optional<QString> &component)
{
    QByteArray text = "priority=0 preferredOrder=0 match=0x108000 specificIndex=-1 isDefault=true\n";
    if (component)
        text += component->toUtf8() + '\n';
    print(QStringLiteral("* shell cmd package resolve-activity *"), text);
}

void FakeAdb::setsHome(bool success)
{
    print(QStringLiteral("* shell cmd package set-home-activity *"),
          success ? QByteArray("Success\n") : QByteArray("Error: component not found\n"));
}

void FakeAdb::powerDump(bool awake, std::optional<qint64> idleMs)
{
    QByteArray text = awake ? "  mWakefulness=Awake\n" : "  mWakefulness=Asleep\n";
    if (idleMs)
        text += "  mLastUserActivityTime=7123456 (" + QByteArray::number(*idleMs) + " ms ago)\n";
    print(QStringLiteral("* shell dumpsys power*"), text);
}

void FakeAdb::frontApp(const std::optional<QString> &package)
{
    QByteArray text = "  mLastPausedActivity: null\n";
    if (package)
        text = "  topResumedActivity=ActivityRecord{4f1c2d u0 " + package->toUtf8() + "/.MainActivity t42}\n"
               "    ResumedActivity: ActivityRecord{4f1c2d u0 " + package->toUtf8() + "/.MainActivity t42}\n";
    print(QStringLiteral("* shell dumpsys activity activities*"), text);
}

void FakeAdb::busLog(const QByteArray &clockLine, const QByteArray &frameLine)
{
    QByteArray text;
    if (!clockLine.isEmpty())
        text += clockLine + '\n';
    if (!frameLine.isEmpty())
        text += frameLine + '\n';
    print(QStringLiteral("* shell date +%s; logcat -d -v epoch *"), text);
}

QList<FakeAdb::Call> FakeAdb::calls() const
{
    const QDir journal(state() + QStringLiteral("/calls"));
    QStringList names = journal.entryList({QStringLiteral("*.argv")}, QDir::Files);
    std::sort(names.begin(), names.end()); // named by the time of the call
    QList<Call> out;
    for (const QString &name : names) {
        QByteArray argv = readJournalFile(journal.filePath(name));
        if (argv.endsWith('\0'))
            argv.chop(1);
        Call call;
        for (const QByteArray &argument : argv.split('\0'))
            call.arguments.append(QString::fromUtf8(argument));
        if (argv.isEmpty())
            call.arguments.clear();
        QString input = name;
        input.replace(QStringLiteral(".argv"), QStringLiteral(".stdin"));
        call.input = readJournalFile(journal.filePath(input));
        out.append(call);
    }
    return out;
}

QList<QStringList> FakeAdb::argumentLists() const
{
    QList<QStringList> out;
    for (const Call &call : calls())
        out.append(call.arguments);
    return out;
}

void FakeAdb::clearCalls()
{
    QDir(state() + QStringLiteral("/calls")).removeRecursively();
}

QStringList FakeAdb::filterRules(bool ipv6) const
{
    return lines(readJournalFile(state() + (ipv6 ? QStringLiteral("/filter/v6/quillmor_in") : QStringLiteral("/filter/v4/quillmor_in"))));
}

int FakeAdb::filterHooks(bool ipv6) const
{
    return readJournalFile(state() + (ipv6 ? QStringLiteral("/filter/v6/hooks") : QStringLiteral("/filter/v4/hooks"))).trimmed().toInt();
}

QStringList FakeAdb::filterOverlaps() const
{
    return lines(readJournalFile(state() + QStringLiteral("/overlaps")));
}

int FakeAdb::terminations() const
{
    return int(lines(readJournalFile(state() + QStringLiteral("/terminated"))).size());
}

std::optional<qint64> FakeAdb::grandchildPid() const
{
    bool ok = false;
    const qint64 pid = readJournalFile(state() + QStringLiteral("/grandchild.pid")).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}
