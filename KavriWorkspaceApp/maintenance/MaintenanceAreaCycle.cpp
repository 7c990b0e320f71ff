// Cycling the companion apps on the bar's screen: the loop and its turns.
#include "maintenance/MaintenanceArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/SettingIntervals.h"
#include "core/shared/AdbOutput.h"
#include "core/shared/BarCycle.h"
#include "feeds/PageCatalogue.h"
#include "foundation/Timing.h"
#include "vendor/VendorRelease.h"

#include <QLocale>
#include <QPointer>

namespace {

// The longest the loop sleeps: it wakes for a due turn and for the switch being flipped, so
// this only bounds a wait that nothing else ends.
constexpr double barCycleLongestSleepSeconds = 3600;
// The wait after a turn that could not reach the bar or open an app.
constexpr double barCycleRetrySeconds = 60;

// The page's label for a companion package; the package itself for any other.
QString barCycleShownName(const QString &package)
{
    for (const PageInfo &page : PageCatalogue::all()) {
        if (page.package() == package)
            return page.title;
    }
    return package;
}

} // namespace

QStringList MaintenanceArea::barCyclePackages() const
{
    const AppSettings *settings = m_context.settings;
    if (!settings)
        return {};
    // No page chosen means every page: that is how the System page stores "all on".
    const QStringList chosen = settings->barCyclePages();
    const bool listKnown = m_neighbours.barAppsKnown && m_neighbours.barAppsKnown();
    QStringList packages;
    for (const PageInfo &page : PageCatalogue::all()) {
        if (!chosen.isEmpty() && !chosen.contains(page.id))
            continue;
        if (listKnown && !(m_neighbours.barAppVersion && m_neighbours.barAppVersion(page.id)))
            continue;
        packages.append(page.package());
    }
    return packages;
}

void MaintenanceArea::startBarCycle()
{
    const CancelToken token = m_barCycleTask.restart();
    [](QPointer<MaintenanceArea> self, QPointer<AppSettings> settings, CancelToken token) -> QCoro::Task<> {
        // The switch wakes the loop at once: off shows "Off.", on takes the first turn.
        struct Follow {
            QMetaObject::Connection connection;
            ~Follow() { QObject::disconnect(connection); }
        } follow;
        if (settings && self) {
            follow.connection = QObject::connect(settings, &AppSettings::barCycleChanged, self, [self] {
                if (self)
                    self->m_barCycleSleep.signal();
            });
        }
        qint64 nextTurn = Timing::monotonicMs();
        while (!token.isCancelled() && self && settings) {
            if (settings->barCycle()) {
                const qint64 started = Timing::monotonicMs();
                if (started >= nextTurn) {
                    auto turning = self->barCycleTurn();
                    const double seconds = co_await std::move(turning);
                    if (token.isCancelled() || !self)
                        co_return;
                    nextTurn = started + Timing::duration(seconds).count();
                }
            } else {
                self->setBarCycleStatus(QStringLiteral("Off."));
                nextTurn = Timing::monotonicMs();
            }
            // Until the next turn is due, or the switch is flipped; nothing to look at between.
            const bool on = settings->barCycle();
            const double scale = Timing::scale();
            const double untilTurn = scale > 0 ? double(std::max<qint64>(0, nextTurn - Timing::monotonicMs())) / 1000.0 / scale : 0;
            const std::function<bool()> flipped = [settings, on] { return !settings || settings->barCycle() != on; };
            auto sleeping = self->m_barCycleSleep.sleepUntil(on ? std::min(untilTurn, barCycleLongestSleepSeconds) : barCycleLongestSleepSeconds,
                                                            flipped, token);
            co_await std::move(sleeping);
        }
    }(this, m_context.settings, token);
}

QCoro::Task<double> MaintenanceArea::barCycleTurn()
{
    QPointer<MaintenanceArea> self(this);
    QPointer<AppSettings> settings = m_context.settings;
    if (!settings)
        co_return barCycleRetrySeconds;
    const qint64 minutes = SettingIntervals::bounded(settings->barCycleMinutes(), SettingIntervals::barCycleMinutes);
    const double interval = double(minutes) * 60;

    const std::optional<AdbBridge> bridge = adbForBar();
    if (!bridge) {
        setBarCycleStatus(QStringLiteral("Needs the debug bridge and a selected bar."));
        co_return barCycleRetrySeconds;
    }
    auto connecting = bridge->connect();
    const bool connected = co_await std::move(connecting);
    if (!self || !settings)
        co_return barCycleRetrySeconds;
    if (!connected) {
        setBarCycleStatus(QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge."));
        co_return barCycleRetrySeconds;
    }
    auto powering = bridge->shell(QStringLiteral("dumpsys power | grep -E 'mWakefulness=|mLastUserActivityTime='"));
    const QString power = co_await std::move(powering);
    auto fronting = bridge->shell(QStringLiteral("dumpsys activity activities | grep -m2 ResumedActivity"));
    const QString activities = co_await std::move(fronting);
    if (!self || !settings)
        co_return barCycleRetrySeconds;

    const QStringList cycle = barCyclePackages();
    const QSet<QString> homes{quillmorHomePackage(), VendorRelease::launcherPackage};
    const BarCycle::Turn turn = BarCycle::turn(BarCycle::isAwake(power), BarCycle::idleSeconds(power),
                                               BarCycle::resumedPackage(activities), cycle, homes, interval);
    if (turn.kind == BarCycle::Turn::Kind::wait) {
        switch (turn.reason.kind) {
        case BarCycle::Reason::Kind::screenOff:
            setBarCycleStatus(QStringLiteral("Waiting: the bar's screen is off."));
            break;
        case BarCycle::Reason::Kind::touched:
            setBarCycleStatus(QStringLiteral("Waiting: the bar was touched less than ") + QString::number(minutes) + QStringLiteral(" min ago."));
            break;
        case BarCycle::Reason::Kind::otherApp:
            setBarCycleStatus(QStringLiteral("Waiting: another app is open on the bar (") + turn.reason.package + QStringLiteral(")."));
            break;
        case BarCycle::Reason::Kind::nothingToCycle:
            setBarCycleStatus(cycle.isEmpty() ? QStringLiteral("No bar apps to cycle through: install some under Apps.")
                                              : QStringLiteral("Only one app to show."));
            break;
        }
        co_return turn.seconds;
    }

    const QString name = barCycleShownName(turn.package);
    if (!AdbBridge::isPackageName(turn.package)) {
        setBarCycleStatus(name + QStringLiteral(" could not be opened: not a package name."));
        co_return barCycleRetrySeconds;
    }
    auto opening = bridge->shell(QStringLiteral("am start -n ") + turn.package + u'/' + PageInfo::openingActivity());
    const QString output = co_await std::move(opening);
    if (!self || !settings)
        co_return barCycleRetrySeconds;
    if (output.contains(u"Error") || output.contains(u"does not exist")) {
        setBarCycleStatus(name + QStringLiteral(" could not be opened: ") + AdbOutput::quoted(output));
        co_return barCycleRetrySeconds;
    }
    setBarCycleStatus(QStringLiteral("Showing ") + name + QStringLiteral(" since ")
                      + QLocale().toString(Timing::now().toLocalTime().time(), QLocale::ShortFormat)
                      + QStringLiteral("; the next app in ") + QString::number(minutes) + QStringLiteral(" min."));
    co_return interval;
}
