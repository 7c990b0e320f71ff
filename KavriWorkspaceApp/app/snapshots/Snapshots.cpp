/*
 * Decides from the environment whether this process is off, the screenshot parent or the child,
 * and then runs that role's whole program. The parent, on a bare QCoreApplication, prepares the
 * sandbox home, relaunches the same executable there with the same arguments and returns the
 * child's exit status. The child drives a SnapshotRunner inside the normal QApplication event loop
 * and returns its status.
 */
#include "app/snapshots/Snapshots.h"

#include "app/AppDelegate.h"
#include "app/snapshots/SnapshotRunner.h"
#include "app/snapshots/SnapshotSandbox.h"
#include "core/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>

#include <cstdio>

namespace Snapshots {

namespace {
const QString kSnapshotsVariable = QStringLiteral("QUILLMOR_SNAPSHOTS");
const QString kSnapshotHomeVariable = QStringLiteral("QUILLMOR_SNAPSHOT_HOME");
const QString kSnapshotQuickVariable = QStringLiteral("QUILLMOR_SNAPSHOT_QUICK");

QString snapshotFolder(const QProcessEnvironment &environment)
{
    const QString out = environment.value(kSnapshotsVariable);
    // An empty variable gives an empty folder. A relative path is resolved against the current
    // working folder.
    return out.isEmpty() ? QString() : QDir(out).absolutePath();
}
} // namespace

Role role(const QProcessEnvironment &environment)
{
    if (environment.value(kSnapshotsVariable).isEmpty())
        return Role::off;
    // A QUILLMOR_SNAPSHOTS that is set but empty counts as off. The child is told apart by the
    // home variable merely being present, which childEnvironment() adds.
    return environment.contains(kSnapshotHomeVariable) ? Role::child : Role::parent;
}

std::optional<int> runParentIfRequested(int &argc, char **argv)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (role(environment) != Role::parent)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    // These names make the default-constructed QSettings in relaunchInSandboxHome() open this
    // application's defaults.
    QCoreApplication::setOrganizationName(QStringLiteral("tavelmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("KavriWorkspaceMac"));
    const QString out = snapshotFolder(environment);
    QDir().mkpath(out);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program path itself, which QProcess takes separately.
    arguments.removeFirst();
    return relaunchInSandboxHome(out, QCoreApplication::applicationFilePath(), arguments);
}

int relaunchInSandboxHome(const QString &out, const QString &program, const QStringList &arguments)
{
    QSettings defaults;
    const QString home = SnapshotSandbox::prepare(out, {AppSettings::defaultFolder(), &defaults});
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setProcessEnvironment(SnapshotSandbox::childEnvironment(QProcessEnvironment::systemEnvironment(), home, QDir::homePath()));
    // The child's output and input pass straight through the parent's own terminal.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start();
    // The parent has nothing else to do and no window: it simply waits for the child.
    if (!child.waitForStarted(-1)) {
        std::fputs(qPrintable(QStringLiteral("snapshots: could not relaunch: ") + child.errorString() + QLatin1Char('\n')), stdout);
        return 1;
    }
    child.waitForFinished(-1);
    // A crashed child counts as a failure and returns 1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

std::optional<int> runIfRequested()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (role(environment) != Role::child)
        return std::nullopt;
    AppDelegate delegate;
    SnapshotRunner runner({snapshotFolder(environment), environment.contains(kSnapshotQuickVariable)}, delegate.model(),
                          delegate.settings());
    // Stays 1 if the event loop ends before the run finishes.
    int status = 1;
    auto run = [&runner, &status]() -> QCoro::Task<> {
        status = co_await runner.run();
        QCoreApplication::exit(status);
    };
    // The coroutine runs up to its first suspension here. The rest resumes from the event loop,
    // and QCoreApplication::exit() ends the exec() below.
    run();
    QApplication::exec();
    return status;
}

} // namespace Snapshots
