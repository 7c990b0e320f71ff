#include "support/TestEnvironment.h"

#include "design/WheelFocusGuard.h"
#include "foundation/Timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <time.h>

namespace {
QTemporaryDir *g_root = nullptr;
}

namespace TestEnvironment {

void prepareProcess()
{
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillmor-test-XXXXXX"));
    const QString base = g_root->path();
    for (const char *dir : {"data", "config", "cache", "state", "runtime"})
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(dir));
    qputenv("HOME", QFile::encodeName(base));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(base + QStringLiteral("/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    ::chmod(QFile::encodeName(base + QStringLiteral("/runtime")).constData(), 0700);
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "UTC");
    qputenv("QUILLMOR_FILE_SECRETS", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void prepareApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tavelmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("KavriWorkspaceMac"));
    QLocale::setDefault(QLocale::c());
    // As the program does at start-up, so every window under test takes the wheel as the
    // user's does.
    WheelFocusGuard::install();
}

void resetBetweenClasses()
{
    Timing::setScale(1.0);
    Timing::setWorkScale(1.0);
    Timing::setWallClock({});
    Timing::setMonotonicClock({});
}

QString root()
{
    return g_root ? g_root->path() : QString();
}

QString appFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/KavriWorkspaceMac");
}

} // namespace TestEnvironment

ScopedTimeScale::ScopedTimeScale(double factor)
    : m_previous(Timing::scale())
{
    Timing::setScale(factor);
}

ScopedTimeScale::~ScopedTimeScale()
{
    Timing::setScale(m_previous);
}

ScopedWorkScale::ScopedWorkScale(double factor)
    : m_previous(Timing::workScale())
{
    Timing::setWorkScale(factor);
}

ScopedWorkScale::~ScopedWorkScale()
{
    Timing::setWorkScale(m_previous);
}

FakeClock::FakeClock(QDateTime start, Boot boot)
    : m_now(std::move(start))
{
    Timing::setWallClock([this] { return m_now; });
    Timing::setMonotonicClock([this] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + m_monotonicAheadMs.load();
    });
    if (boot == Boot::followed) {
        Timing::setBootClock([this] {
            timespec ts{};
            clock_gettime(CLOCK_BOOTTIME, &ts);
            return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + m_monotonicAheadMs.load() + m_suspendedMs.load();
        });
    }
}

FakeClock::~FakeClock()
{
    Timing::setWallClock({});
    Timing::setMonotonicClock({});
    Timing::setBootClock({});
}

void FakeClock::advanceMs(qint64 ms)
{
    m_now = m_now.addMSecs(ms);
    m_monotonicAheadMs += ms;
}

void FakeClock::suspend(qint64 seconds)
{
    m_now = m_now.addSecs(seconds);
    m_suspendedMs += seconds * 1000;
}

namespace Fixture {

QString write(const QString &dir, const QString &relative, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("fixture: cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

void tree(const QString &dir, std::initializer_list<std::pair<QString, QByteArray>> files)
{
    for (const auto &[relative, bytes] : files)
        write(dir, relative, bytes);
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int mode(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace Fixture
