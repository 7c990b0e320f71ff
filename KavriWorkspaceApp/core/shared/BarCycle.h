#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// Cycling the companion apps on the bar's screen: the decisions of one turn, from the bar's
// power and activity dumps. Pure; no state, no device, any thread.
namespace BarCycle {

// The minutes per app the cycle offers, in the order shown.
inline constexpr std::array<int, 4> intervals{1, 3, 5, 10};

// Why a turn waits.
struct Reason {
    enum class Kind { otherApp, screenOff, touched, nothingToCycle };
    Kind kind = Kind::nothingToCycle;
    QString package; // otherApp: the app in front

    static Reason otherApp(QString package) { return {Kind::otherApp, std::move(package)}; }
    static Reason screenOff() { return {Kind::screenOff, {}}; }
    static Reason touched() { return {Kind::touched, {}}; }
    static Reason nothingToCycle() { return {Kind::nothingToCycle, {}}; }
    friend bool operator==(const Reason &, const Reason &) = default;
};

// One turn: bring a package's page to the front now, or look again after some seconds.
struct Turn {
    enum class Kind { open, wait };
    Kind kind = Kind::wait;
    QString package; // open
    double seconds = 0; // wait
    Reason reason;      // wait

    static Turn open(QString package) { return {Kind::open, std::move(package), 0, {}}; }
    static Turn wait(double seconds, Reason reason) { return {Kind::wait, {}, seconds, std::move(reason)}; }
    friend bool operator==(const Turn &, const Turn &) = default;
};

// The package of the first "ResumedActivity" line that names one ("package/activity").
std::optional<QString> resumedPackage(QStringView activityDump);
// Seconds since the bar was last used: the milliseconds in the parenthesis of the first
// "mLastUserActivityTime=" line, divided by 1000.
std::optional<double> idleSeconds(QStringView powerDump);
// "mWakefulness=Awake" anywhere in the power dump.
bool isAwake(QStringView powerDump);
// The package after the first `after` in `cycle`, wrapping; the first when `after` is none
// or not in it; none for an empty cycle.
std::optional<QString> next(const std::optional<QString> &after, const QStringList &cycle);
// The decision of one turn.
Turn turn(bool awake, std::optional<double> idle, const std::optional<QString> &front, const QStringList &cycle,
          const QSet<QString> &homes, double intervalSeconds);

} // namespace BarCycle
