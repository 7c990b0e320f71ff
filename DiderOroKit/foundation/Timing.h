#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

// The one place every interval, time-out and "now" of the system comes from.
//
// Code states its waits in the seconds the protocol and the user see ("heartbeat every
// 3 s"); Timing turns them into real durations. Tests compress them with setScale() and
// pin the wall clock with setWallClock(), so a 30-second pairing window runs in
// milliseconds without a single real sleep of that length. setMonotonicClock() lets a test
// move the clock that ages are measured on, so an hour-old cache entry needs no real hour.
//
// A wait for work done elsewhere (another thread, a child process) is not the program's own
// wait: how long that work takes is not ours to shorten, and a busy machine stretches it.
// Such waits go through workDuration(), which setScale() leaves alone; a test that means one
// of them to run out (a tool that hangs) shortens it with setWorkScale().
class Timing
{
public:
    // Real duration of a wait stated in seconds; negative or non-finite waits become 0.
    static std::chrono::milliseconds duration(double seconds);
    static int msecs(double seconds);

    // Factor applied to every duration(); 1 in the application.
    static double scale();
    static void setScale(double factor);

    // Real duration of a wait for work on another thread or in a child process.
    static std::chrono::milliseconds workDuration(double seconds);
    static int workMsecs(double seconds);
    // Factor applied to every workDuration(); 1 in the application.
    static double workScale();
    static void setWorkScale(double factor);

    // Wall clock for stamps and texts (overridable in tests).
    static QDateTime now();
    // The same in whole seconds since 1970, without the local time that now() works out.
    static qint64 nowSecsSinceEpoch();
    static void setWallClock(std::function<QDateTime()> clock);  // empty restores the system clock

    // Monotonic milliseconds for ages; does not jump with the wall clock.
    static qint64 monotonicMs();
    // Replaces the monotonic source (tests). A replacement must keep moving forward:
    // deadlines are measured on this clock too. Empty restores the system clock.
    static void setMonotonicClock(std::function<qint64()> clock);
    // Milliseconds of CLOCK_BOOTTIME: keeps counting while the machine is suspended.
    static qint64 bootTimeMs();
    // Replaces the boot-time source (tests), under the same rule as the monotonic one.
    // Empty restores the system clock.
    static void setBootClock(std::function<qint64()> clock);
};
