#include "FuzzEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>

#include <cstdlib>

namespace fuzz {

namespace {

// Readers warn about every malformed input; millions of lines would be all the fuzzer does.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void setUpOnce(int &argc, char **argv)
{
    // Kept for the life of the process and never destroyed: libFuzzer leaves through exit(),
    // after the arguments the application holds on to are gone.
    static QGuiApplication *app = nullptr;
    if (app)
        return;
    static int arguments = argc;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    QLocale::setDefault(QLocale::c());
    // Nothing a target does may touch the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    app = new QGuiApplication(arguments, argv);
    if (!qEnvironmentVariableIsSet("QUILLMOR_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessage);
}

QString emptyScratchFolder()
{
    // In memory where the system offers it: the stores sync what they write, and a busy
    // disk would pass the fuzzer's time limit for one input on a sync alone.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quillmor-fuzz-XXXXXX")
                                                                          : QDir::tempPath() + QStringLiteral("/quillmor-fuzz-XXXXXX"));
    QDir dir(folder.path());
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(entry);
        if (!QFile::remove(path))
            QDir(path).removeRecursively();
    }
    return folder.path();
}

QString scratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(emptyScratchFolder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace fuzz
