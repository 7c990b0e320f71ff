// Presence from the sense cube: while someone is at the desk the bar's screen stays on; once
// nobody has been seen for the chosen minutes the bar gets its ordinary time-out back.
#include "maintenance/MaintenanceArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/SettingIntervals.h"
#include "core/shared/AdbBridge.h"
#include "foundation/Timing.h"
#include "platform/ToolRunner.h"

#include <QPointer>

#include <algorithm>

namespace {

// The bar's log tag of the sense cube, and the word of its proximity lines.
const QString presenceTag = QStringLiteral("QLinkRuvuzIvod++++++++++");
constexpr QStringView proximityWord = u"onProximityTriggerSignalReport";

// A proximity line younger than this means someone is here.
constexpr double presentSeconds = 90;
// Longest wait between passes and oldest screen reading: while someone is here / otherwise.
constexpr double presentPassSeconds = 15;
constexpr double idlePassSeconds = 120;
constexpr double noBarPassSeconds = 15;
constexpr double refusedPassSeconds = 30;
// The screen-off time-out while someone is here: as long as the bar takes.
const QString presenceRaisedTimeout = QStringLiteral("2147483647");

QString presenceTimeoutCommand(const QString &milliseconds)
{
    return QStringLiteral("settings put system screen_off_timeout ") + milliseconds;
}

qint64 presenceMinutes(const AppSettings &settings)
{
    return SettingIntervals::bounded(settings.presenceSleepMinutes(), SettingIntervals::presenceSleepMinutes);
}

// Seconds, as the loop states its waits, since `monotonicMs`: ages are measured on the
// monotonic clock in the same scale as the waits.
double presenceSecondsSince(qint64 monotonicMs)
{
    const double scale = Timing::scale() > 0 ? Timing::scale() : 1;
    return double(Timing::monotonicMs() - monotonicMs) / (1000.0 * scale);
}

} // namespace

void MaintenanceArea::endPresenceLog()
{
    QProcess *tail = m_presenceLog.data();
    if (!tail)
        return;
    m_presenceLog.clear();
    const bool ours = tail->parent() == this;
    if (tail->state() == QProcess::NotRunning) {
        if (ours)
            tail->deleteLater();
        return;
    }
    if (ours)
        connect(tail, &QProcess::finished, tail, &QObject::deleteLater);
    tail->terminate();
}

void MaintenanceArea::notePresence()
{
    const qint64 now = Timing::monotonicMs();
    const std::optional<qint64> previous = std::exchange(m_lastPresenceMs, now);
    setLastPresenceAt(Timing::now());
    // An arrival after silence ends the loop's wait; lines during a stay keep the time fresh.
    if (!previous || presenceSecondsSince(*previous) >= presentSeconds)
        m_presenceWake.signal();
}

void MaintenanceArea::stopPresence()
{
    const AppSettings *settings = m_context.settings;
    m_presenceTask.cancel();
    endPresenceLog();
    m_presenceRaisedAt.reset();
    const std::optional<AdbBridge> adb = adbForBar();
    if (!adb || !settings)
        return;
    [](AdbBridge adb, qint64 milliseconds) -> QCoro::Task<> {
        auto restoring = adb.shell(presenceTimeoutCommand(QString::number(milliseconds)));
        co_await std::move(restoring);
    }(*adb, presenceMinutes(*settings) * 60000);
}

void MaintenanceArea::followPresenceSetting()
{
    disconnect(m_presenceSettingFollow);
    AppSettings *settings = m_context.settings;
    m_presenceWanted.reset();
    if (!settings)
        return;
    // The services start presence as the setting stands; from here on only a change counts
    // (the settings announce every assignment, a repeated value too).
    m_presenceWanted = settings->presenceWake();
    m_presenceSettingFollow = connect(settings, &AppSettings::presenceWakeChanged, this, &MaintenanceArea::presenceSettingChanged);
}

void MaintenanceArea::presenceSettingChanged()
{
    AppSettings *settings = m_context.settings;
    if (!settings || settings->presenceWake() == m_presenceWanted)
        return;
    m_presenceWanted = settings->presenceWake();
    if (*m_presenceWanted)
        startPresence();
    else
        stopPresence();
}

void MaintenanceArea::startPresence()
{
    AppSettings *settings = m_context.settings;
    m_presenceTask.cancel();
    endPresenceLog();
    // A new run starts with nothing raised; a restart writes nothing to the bar.
    m_presenceRaisedAt.reset();
    if (!settings || !settings->presenceWake()) {
        setPresenceStatus(QStringLiteral("Off."));
        return;
    }
    const std::optional<QString> tool = findAdb();
    if (!tool) {
        setPresenceStatus(AdbBridge::missingToolText());
        return;
    }
    runPresence(*tool, settings, m_presenceTask.restart());
}

QCoro::Task<> MaintenanceArea::runPresence(QString tool, QPointer<AppSettings> settings, CancelToken token)
{
    QPointer<MaintenanceArea> self(this);
    auto ending = AdbBridge::endOrphanedTails(tool, presenceTag);
    co_await std::move(ending);

    PresenceLoop loop{tool, settings, token, std::nullopt, false, std::nullopt};
    while (!token.isCancelled() && self && settings) {
        const std::optional<QString> address = selectedAddress();
        if (!address) {
            setPresenceStatus(QStringLiteral("No bar selected."));
            auto waiting = m_presenceWake.sleep(noBarPassSeconds, token);
            co_await std::move(waiting);
            continue;
        }
        const AdbBridge bridge{tool, *address};
        auto following = followPresenceLog(loop, bridge);
        const PresenceReader reader = co_await std::move(following);
        if (reader == PresenceReader::ended)
            co_return;
        if (reader == PresenceReader::refused)
            continue;

        const std::optional<qint64> seenPresence = m_lastPresenceMs;
        const PresenceVerdict verdict = presenceVerdict(loop);
        auto reading = presenceScreen(loop, bridge, verdict);
        const std::optional<bool> screenOn = co_await std::move(reading);
        if (!screenOn)
            co_return;
        auto acting = actOnPresence(loop, bridge, verdict, *screenOn);
        const std::optional<double> wait = co_await std::move(acting);
        if (!wait)
            co_return;
        loop.wasPresent = verdict.present;
        // A line that came in during this pass found no wait to cut short: look again now.
        if (!verdict.present && m_lastPresenceMs != seenPresence)
            continue;
        auto waiting = m_presenceWake.sleep(std::max(*wait, 1.0), token);
        co_await std::move(waiting);
    }
}

// The reader: kept while it follows this address and runs; else the bar is connected and
// its log followed anew.
QCoro::Task<MaintenanceArea::PresenceReader> MaintenanceArea::followPresenceLog(PresenceLoop &loop, AdbBridge bridge)
{
    QPointer<MaintenanceArea> self(this);
    const QString address = bridge.ip;
    if (loop.tailHost == address && m_presenceLog && m_presenceLog->state() != QProcess::NotRunning)
        co_return PresenceReader::follows;
    auto connecting = bridge.connect();
    const bool connected = co_await std::move(connecting);
    if (loop.token.isCancelled() || !self || !loop.settings)
        co_return PresenceReader::ended;
    if (!connected) {
        setPresenceStatus(QStringLiteral("The bar refuses the debug bridge. Turn on WiFi ADB in the bar's Developer options."));
        loop.tailHost.reset();
        // Not cut short by a proximity line: only another pass can help.
        auto waiting = m_presenceRetry.sleep(refusedPassSeconds, loop.token);
        co_await std::move(waiting);
        co_return PresenceReader::refused;
    }
    endPresenceLog();
    m_presenceLog = bridge.tailLog(
        presenceTag, this,
        [self] {
            if (self)
                self->m_presenceWake.signal();
        },
        [self](const QString &line) {
            if (self && line.contains(proximityWord))
                self->notePresence();
        });
    loop.tailHost = address;
    co_return PresenceReader::follows;
}

MaintenanceArea::PresenceVerdict MaintenanceArea::presenceVerdict(const PresenceLoop &loop) const
{
    PresenceVerdict verdict;
    verdict.minutes = presenceMinutes(*loop.settings);
    if (m_lastPresenceMs)
        verdict.since = presenceSecondsSince(*m_lastPresenceMs);
    verdict.present = verdict.since && *verdict.since < presentSeconds;
    verdict.gone = verdict.since && *verdict.since > double(verdict.minutes) * 60;
    verdict.raised = m_presenceRaisedAt.has_value();
    return verdict;
}

// The screen, read when something changed or the last reading is old.
QCoro::Task<std::optional<bool>> MaintenanceArea::presenceScreen(PresenceLoop &loop, AdbBridge bridge, PresenceVerdict verdict)
{
    QPointer<MaintenanceArea> self(this);
    const double readAge = verdict.present ? presentPassSeconds : idlePassSeconds;
    const bool read = verdict.present != loop.wasPresent || (verdict.gone && verdict.raised) || !loop.lastScreenReadMs
                      || presenceSecondsSince(*loop.lastScreenReadMs) >= readAge || !m_barScreenOn;
    if (!read)
        co_return m_barScreenOn.value_or(false);
    auto reading = bridge.shell(QStringLiteral("dumpsys power | grep -m1 mWakefulness="));
    const QString output = co_await std::move(reading);
    if (loop.token.isCancelled() || !self || !loop.settings)
        co_return std::nullopt;
    const bool screenOn = output.contains(u"Awake");
    loop.lastScreenReadMs = Timing::monotonicMs();
    setBarScreenOn(screenOn);
    co_return screenOn;
}

// Someone here: the screen is woken and kept on. Gone: the ordinary time-out is written
// back. The status says which; the answer is the wait before the next pass.
QCoro::Task<std::optional<double>> MaintenanceArea::actOnPresence(PresenceLoop &loop, AdbBridge bridge, PresenceVerdict verdict,
                                                                   bool screenOn)
{
    QPointer<MaintenanceArea> self(this);
    const auto ended = [&] { return loop.token.isCancelled() || !self || !loop.settings; };
    const qint64 minutes = verdict.minutes;
    if (verdict.present) {
        if (!screenOn) {
            auto waking = bridge.shell(QStringLiteral("input keyevent KEYCODE_WAKEUP"));
            co_await std::move(waking);
            if (ended())
                co_return std::nullopt;
            m_context.say(QStringLiteral("Someone is at the desk — bar screen on."));
            setBarScreenOn(true);
        }
        if (!m_presenceRaisedAt) {
            // Noted before the write, so a quit meanwhile still writes it back.
            m_presenceRaisedAt = bridge.ip;
            auto raising = bridge.shell(presenceTimeoutCommand(presenceRaisedTimeout));
            co_await std::move(raising);
            if (ended())
                co_return std::nullopt;
        }
        setPresenceStatus(QStringLiteral("Someone is here — screen stays on."));
        co_return std::min(presentSeconds - *verdict.since, presentPassSeconds);
    }
    if (verdict.gone) {
        if (verdict.raised || screenOn) {
            auto restoring = bridge.shell(presenceTimeoutCommand(QString::number(minutes * 60000)));
            co_await std::move(restoring);
            if (ended())
                co_return std::nullopt;
            m_presenceRaisedAt.reset();
            loop.lastScreenReadMs.reset();
        }
        setPresenceStatus(QStringLiteral("Nobody for over ") + QString::number(minutes) + QStringLiteral(" min — screen may sleep."));
        co_return idlePassSeconds;
    }
    if (!verdict.since) {
        setPresenceStatus(QStringLiteral("Watching the RuvuzIvod for presence…"));
        co_return idlePassSeconds;
    }
    setPresenceStatus(QStringLiteral("Nobody here — the screen switches off after ") + QString::number(minutes)
                      + QStringLiteral(" min without anyone."));
    co_return std::min(double(minutes) * 60 - *verdict.since, idlePassSeconds);
}

void MaintenanceArea::writeBackBeforeQuit()
{
    const AppSettings *settings = m_context.settings;
    m_presenceTask.cancel();
    const std::optional<QString> address = std::exchange(m_presenceRaisedAt, std::nullopt);
    const std::optional<QString> tool = findAdb();
    if (!address || !tool || !settings)
        return;
    // The quit goes on: the tool gets a few seconds, then it is killed.
    QProcess writer;
    ToolRunner::prepare(writer);
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.setProgram(*tool);
    writer.setArguments({QStringLiteral("-s"), AdbBridge{*tool, *address}.target(), QStringLiteral("shell"),
                         presenceTimeoutCommand(QString::number(presenceMinutes(*settings) * 60000))});
    writer.start(QIODevice::ReadOnly);
    if (!writer.waitForFinished(Timing::workMsecs(quitWriteBackSeconds))) {
        writer.kill();
        writer.waitForFinished(Timing::workMsecs(1));
    }
}
