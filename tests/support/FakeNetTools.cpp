#include "support/FakeNetTools.h"

#include "support/FakeAdb.h"

#include <QDir>
#include <QFile>

#include <signal.h>

namespace {

void writeNetFile(const QString &path, const QByteArray &bytes, bool append = false)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("FakeNetTools: cannot write %s", qPrintable(path));
    file.write(bytes);
}

const QStringList kNetTools{QStringLiteral("ping"), QStringLiteral("traceroute"), QStringLiteral("iw"), QStringLiteral("ss")};

} // namespace

FakeNetTools::FakeNetTools()
{
    for (const QString &tool : kNetTools) {
        QDir().mkpath(state(tool) + QStringLiteral("/out"));
        const QString wrapper = path(tool);
        // With a sequence set, each run prints the next of its outputs (the last one from
        // then on); otherwise the fake adb's engine answers.
        const QByteArray folder = state(tool).toUtf8();
        writeNetFile(wrapper, "#!/bin/bash\nstate='" + folder + "'\n"
                              "if [ -d \"$state/seq\" ]; then\n"
                              "  n=0; [ -f \"$state/seq.count\" ] && read -r n < \"$state/seq.count\"\n"
                              "  n=$((n + 1)); echo \"$n\" > \"$state/seq.count\"\n"
                              "  last=$(cat \"$state/seq.last\")\n"
                              "  [ \"$n\" -gt \"$last\" ] && n=$last\n"
                              "  exec cat \"$state/seq/$n\"\n"
                              "fi\n"
                              "FAKE_ADB_STATE=\"$state\" exec '" + FakeAdb::scriptPath().toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QDir().mkpath(proc() + QStringLiteral("/net"));
    QDir().mkpath(sys() + QStringLiteral("/class/net"));
}

FakeNetTools::~FakeNetTools()
{
    for (const QString &tool : kNetTools) {
        QFile file(state(tool) + QStringLiteral("/grandchild.pid"));
        bool ok = false;
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong(&ok) : 0;
        if (ok && pid > 1)
            ::kill(pid_t(pid), SIGKILL);
    }
}

QString FakeNetTools::path(const QString &tool) const
{
    return m_dir.path() + QStringLiteral("/bin/") + tool;
}

QString FakeNetTools::proc() const
{
    return m_dir.path() + QStringLiteral("/proc");
}

QString FakeNetTools::sys() const
{
    return m_dir.path() + QStringLiteral("/sys");
}

QString FakeNetTools::state(const QString &tool) const
{
    return m_dir.path() + QStringLiteral("/state/") + tool;
}

void FakeNetTools::rule(const QString &tool, const QString &glob, const QString &action)
{
    writeNetFile(state(tool) + QStringLiteral("/answers"), (glob + u'\t' + action + u'\n').toUtf8(), true);
}

QString FakeNetTools::output(const QString &tool, const QByteArray &bytes)
{
    const QString name = QStringLiteral("o%1").arg(++m_outputs);
    writeNetFile(state(tool) + QStringLiteral("/out/") + name, bytes);
    return name;
}

void FakeNetTools::print(const QString &tool, const QString &glob, const QByteArray &bytes)
{
    rule(tool, glob, QStringLiteral("print ") + output(tool, bytes));
}

void FakeNetTools::hang(const QString &tool, const QString &glob)
{
    rule(tool, glob, QStringLiteral("hang"));
}

void FakeNetTools::grandchild(const QString &tool, const QString &glob, const QByteArray &bytes)
{
    rule(tool, glob, QStringLiteral("grandchild ") + output(tool, bytes));
}

void FakeNetTools::sequence(const QString &tool, const QList<QByteArray> &outputs)
{
    QDir(state(tool) + QStringLiteral("/seq")).removeRecursively();
    QFile::remove(state(tool) + QStringLiteral("/seq.count"));
    for (qsizetype i = 0; i < outputs.size(); ++i)
        writeNetFile(state(tool) + QStringLiteral("/seq/") + QString::number(i + 1), outputs.at(i));
    writeNetFile(state(tool) + QStringLiteral("/seq.last"), QByteArray::number(outputs.size()));
}

int FakeNetTools::sequenceRuns(const QString &tool) const
{
    QFile file(state(tool) + QStringLiteral("/seq.count"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

void FakeNetTools::clearRules(const QString &tool)
{
    QFile::remove(state(tool) + QStringLiteral("/answers"));
}

QList<QStringList> FakeNetTools::calls(const QString &tool) const
{
    QList<QStringList> result;
    const QDir dir(state(tool) + QStringLiteral("/calls"));
    for (const QString &name : dir.entryList({QStringLiteral("*.argv")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        const QList<QByteArray> parts = file.readAll().split('\0');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            arguments.append(QString::fromUtf8(parts.at(i)));
        result.append(arguments);
    }
    return result;
}

void FakeNetTools::clearCalls(const QString &tool)
{
    QDir(state(tool) + QStringLiteral("/calls")).removeRecursively();
}

void FakeNetTools::route(const QByteArray &rows)
{
    writeNetFile(proc() + QStringLiteral("/net/route"),
                 "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + rows);
}

QByteArray FakeNetTools::defaultRoute(const QString &iface, const QString &gateway, int metric)
{
    const QStringList octets = gateway.split(u'.');
    quint32 address = 0;
    for (qsizetype i = octets.size() - 1; i >= 0; --i)
        address = (address << 8) | (octets.at(i).toUInt() & 0xff);
    return iface.toUtf8() + "\t00000000\t" + QByteArray::number(address, 16).rightJustified(8, '0').toUpper() + "\t0003\t0\t0\t"
           + QByteArray::number(metric) + "\t00000000\t0\t0\t0\n";
}

void FakeNetTools::wireless(const QString &iface, bool up, bool softBlocked, bool hardBlocked)
{
    const QString net = sys() + QStringLiteral("/class/net/") + iface;
    QDir().mkpath(net + QStringLiteral("/wireless"));
    writeNetFile(net + QStringLiteral("/flags"), up ? "0x1003\n" : "0x1002\n");
    writeNetFile(net + QStringLiteral("/phy80211/rfkill1/soft"), softBlocked ? "1\n" : "0\n");
    writeNetFile(net + QStringLiteral("/phy80211/rfkill1/hard"), hardBlocked ? "1\n" : "0\n");
}

void FakeNetTools::wiredInterface(const QString &iface)
{
    const QString net = sys() + QStringLiteral("/class/net/") + iface;
    QDir(net).removeRecursively();
    writeNetFile(net + QStringLiteral("/flags"), "0x1003\n");
}

void FakeNetTools::process(qint64 pid, const QString &comm, const QString &exe)
{
    const QString folder = proc() + u'/' + QString::number(pid);
    writeNetFile(folder + QStringLiteral("/comm"), comm.toUtf8() + '\n');
    if (!exe.isEmpty()) {
        QFile::remove(folder + QStringLiteral("/exe"));
        QFile::link(exe, folder + QStringLiteral("/exe"));
    }
}
