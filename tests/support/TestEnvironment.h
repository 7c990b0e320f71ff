#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <utility>

// The fixed ground every test stands on.
namespace TestEnvironment {
// Before the application object: temporary XDG folders (so the app's folder, settings and
// caches never touch the real ones), C locale, UTC.
void prepareProcess();
// After the application object: its names, the C locale, and the program's own rules for
// every window (the wheel changes only a focused control).
void prepareApplication();
void resetBetweenClasses();
// The temporary home of this test process (XDG_DATA_HOME and friends live below it).
QString root();
// The application's folder as the code computes it ("…/KavriWorkspaceMac").
QString appFolder();
} // namespace TestEnvironment

// Compresses every Timing duration while in scope: factor 0.001 turns 30 s into 30 ms.
class ScopedTimeScale
{
public:
    explicit ScopedTimeScale(double factor);
    ~ScopedTimeScale();

private:
    double m_previous;
};

// Shortens the waits for work elsewhere (a child process, another thread) while in scope,
// for a test that means one of them to run out; ScopedTimeScale leaves them alone.
class ScopedWorkScale
{
public:
    explicit ScopedWorkScale(double factor);
    ~ScopedWorkScale();

private:
    double m_previous;
};

// A wall clock the test moves by hand; installed into Timing while in scope. advance()
// also moves the monotonic clock forward by as much (on top of the real time that passes,
// so deadlines still end); set() is a jump of the wall clock alone, which ages ignore.
class FakeClock
{
public:
    // Whether the boot clock (the one that counts suspended time) follows this clock too;
    // by default it stays the system's, so the sleeps that count on it are left alone.
    enum class Boot { real, followed };

    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)), Boot boot = Boot::real);
    explicit FakeClock(Boot boot)
        : FakeClock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)), boot)
    {
    }
    ~FakeClock();
    QDateTime now() const { return m_now; }
    void set(const QDateTime &at) { m_now = at; }
    void advance(qint64 seconds) { advanceMs(seconds * 1000); }
    void advanceMs(qint64 ms);
    // The computer sleeps `seconds`: the wall and boot clocks move, the monotonic one not.
    void suspend(qint64 seconds);

private:
    QDateTime m_now;
    std::atomic<qint64> m_monotonicAheadMs{0};
    std::atomic<qint64> m_suspendedMs{0};
};

// Small fixture files and trees.
namespace Fixture {
// Writes `bytes` to `dir`/`relative`, creating folders; returns the full path.
QString write(const QString &dir, const QString &relative, const QByteArray &bytes);
// Writes several files at once.
void tree(const QString &dir, std::initializer_list<std::pair<QString, QByteArray>> files);
QByteArray read(const QString &path);
// The octal permission bits (e.g. 0600) of a path, without following links.
int mode(const QString &path);
} // namespace Fixture
