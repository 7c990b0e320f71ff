#include "core/shared/AdbBridge.h"
#include "platform/ProcessTable.h"
#include "support/FakeAdb.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("QLinkRuvuzIvod++++++++++");

// Tails and their tools, ended at the end of each test whatever happened.
class Tails
{
public:
    Tails()
    {
        // Open to every user, so a tool started under another uid can run from here.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    ~Tails()
    {
        for (pid_t pid : m_started)
            ::kill(pid, SIGKILL);
        for (QProcess *process : m_children) {
            process->kill();
            process->waitForFinished(2000);
            delete process;
        }
    }

    // A tool at `relative`: our own program that runs until it is ended.
    QString tool(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755);
        if (!QFile::exists(path)) {
            QFile::copy(FakeAdb::childProgram(), path);
            ::chmod(QFile::encodeName(path).constData(), 0755);
        }
        return path;
    }

    // A tail whose parent, a shell, is gone once this returns. `prefix` runs before it.
    pid_t orphan(const QString &tool, const QStringList &arguments, const QStringList &prefix = {})
    {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" >/dev/null 2>&1 </dev/null & echo $!"),
                                                           QStringLiteral("sh")}
                                                   + prefix + QStringList{tool} + arguments);
        if (!shell.waitForFinished(5000))
            return 0;
        const pid_t pid = pid_t(shell.readAllStandardOutput().trimmed().toInt());
        if (pid > 0)
            m_started.append(pid);
        return pid;
    }

    // A tail of a running copy of this program: the test itself is its parent.
    pid_t ours(const QString &tool, const QStringList &arguments)
    {
        auto *process = new QProcess;
        m_children.append(process);
        process->start(tool, arguments);
        process->waitForStarted();
        return pid_t(process->processId());
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/quillmor-tails-XXXXXX")};
    QList<pid_t> m_started;
    QList<QProcess *> m_children;
};

// True once `pid` runs the arguments it was started with (after its exec).
bool runs(pid_t pid, const QString &tool)
{
    const std::optional<ProcessTable::Entry> entry = ProcessTable::read(pid);
    return entry && !entry->argv.isEmpty() && entry->argv.first() == QFile::encodeName(tool);
}

} // namespace

// Ending the log tails an earlier run left behind, with real processes.
class OrphanTailsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsLeftoversAndCountsThem_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("one") << 1 << QStringList{"presence: ended 1 adb logcat tail left over from an earlier run"};
        QTest::newRow("two") << 2 << QStringList{"presence: ended 2 adb logcat tails left over from an earlier run"};
    }
    void endsLeftoversAndCountsThem()
    {
        QFETCH(int, count);
        QFETCH(QStringList, logged);
        Tails tails;
        const QString tool = tails.tool(QStringLiteral("bin/adb"));
        QList<pid_t> leftovers;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = tails.orphan(tool, AdbBridge::tailArguments(QStringLiteral("192.168.1.%1").arg(20 + i), kTag));
            QVERIFY(pid > 0);
            QTRY_VERIFY(runs(pid, tool));
            QVERIFY(ProcessTable::read(pid)->parent != ::getpid());
            leftovers.append(pid);
        }
        WireLogCapture log;
        QCOMPARE(*TestTask::finish(AdbBridge::endOrphanedTails(tool, kTag)).value, count);
        for (pid_t pid : leftovers)
            QTRY_VERIFY(!ProcessTable::isRunning(pid));
        QCOMPARE(log.lines(QStringLiteral("--")), logged);
    }

    // Left alone: a tail whose parent runs this program, another tag, another tool path,
    // arguments that differ, another user.
    void leavesOthersAlone()
    {
        Tails tails;
        const QString tool = tails.tool(QStringLiteral("bin/adb"));
        const QString otherTool = tails.tool(QStringLiteral("other/adb"));
        const QStringList arguments = AdbBridge::tailArguments(QStringLiteral("192.168.1.20"), kTag);
        QList<pid_t> kept{
            tails.ours(tool, arguments),
            tails.orphan(tool, AdbBridge::tailArguments(QStringLiteral("192.168.1.20"), QStringLiteral("OtherTag"))),
            tails.orphan(otherTool, arguments),
            tails.orphan(tool, arguments + QStringList{QStringLiteral("-v")}),
            tails.orphan(tool, arguments.mid(0, 2) + QStringList{QStringLiteral("shell"), QStringLiteral("logcat")}),
        };
        const bool asRoot = ::getuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
        if (asRoot) {
            kept.append(tails.orphan(tool, arguments,
                                     {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("--")}));
        }
        for (pid_t pid : kept) {
            QVERIFY(pid > 0);
            QTRY_VERIFY(runs(pid, tool) || runs(pid, otherTool));
        }
        if (asRoot)
            QTRY_COMPARE(ProcessTable::read(kept.last())->realUid, uid_t(65534));

        WireLogCapture log;
        QCOMPARE(*TestTask::finish(AdbBridge::endOrphanedTails(tool, kTag)).value, 0);
        for (pid_t pid : kept)
            QVERIFY(ProcessTable::isRunning(pid));
        QVERIFY(log.lines(QStringLiteral("--")).isEmpty());
        if (!asRoot)
            QSKIP("not root or no setpriv: the tail of another user was not tried");
    }
};

QUILLMOR_TEST(OrphanTailsTest)
#include "OrphanTailsTest.moc"
