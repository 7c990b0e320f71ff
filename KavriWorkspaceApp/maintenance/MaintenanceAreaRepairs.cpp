// Repairs of the bar's launcher and direct controls of the picture cube.
#include "maintenance/MaintenanceArea.h"

#include "core/AreaContext.h"
#include "core/shared/AdbOutput.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "vendor/VendorRelease.h"

#include <QPointer>

#include <cmath>

namespace {

// The pause between stopping the launcher and starting it again.
constexpr double launcherRestartPauseSeconds = 2;
// A reply on the module bus younger than this means the cube answers.
constexpr double busAnswerSeconds = 30;
// The stale-module repair restarts the launcher at most once in this long.
constexpr qint64 staleRestartSpacingMs = 30 * 60 * 1000;
// Cube properties written here, and their time-outs.
constexpr qint64 cubeScreenProperty = 4;
constexpr qint64 cubeRestartProperty = 5;
constexpr double cubeScreenWriteSeconds = 8;
constexpr double cubeRestartWriteSeconds = 0.3;

// The bar's clock, then the cube's newest reply on the module bus in its recent log.
const QString busCommand = QStringLiteral("date +%s; logcat -d -v epoch -t 3000 | grep 'canId:0x056->0xFFF' | tail -1");

} // namespace

QCoro::Task<bool> MaintenanceArea::restartBarLauncher(QString reason)
{
    QPointer<MaintenanceArea> self(this);
    const std::optional<QString> tool = findAdb();
    if (!tool) {
        m_context.say(QStringLiteral("The bar's launcher needs a restart (") + reason
                      + QStringLiteral("). Set up the debug bridge (Settings → Debug Bridge) so Quillmor can do that, or restart the bar."));
        co_return false;
    }
    const std::optional<QString> address = selectedAddress();
    if (!address)
        co_return false;
    const AdbBridge bridge{*tool, *address};
    auto connecting = bridge.connect();
    const bool connected = co_await std::move(connecting);
    if (!self)
        co_return false;
    if (!connected) {
        m_context.say(QStringLiteral("The bar's launcher needs a restart (") + reason
                      + QStringLiteral("), but the bar does not accept the debug bridge. Turn on WiFi ADB (Settings → Debug Bridge), or restart the bar."));
        co_return false;
    }
    m_context.say(QStringLiteral("Restarting the bar's launcher — ") + reason + QStringLiteral(". The bar's screen reloads; back in about 20 s."));
    WireLog::shared().event(QStringLiteral("adb: restarting the launcher (") + reason + u')');
    auto stopping = bridge.shell(QStringLiteral("am force-stop ") + VendorRelease::launcherPackage);
    co_await std::move(stopping);
    if (!self)
        co_return false;
    auto pausing = m_pauses.sleep(launcherRestartPauseSeconds);
    co_await std::move(pausing);
    if (!self)
        co_return false;
    auto starting = bridge.shell(QStringLiteral("am start -n ") + vendorHomeComponent());
    const QString output = co_await std::move(starting);
    if (!self)
        co_return false;
    if (output.contains(u"Starting"))
        co_return true;
    m_context.say(QStringLiteral("The launcher did not start again: ") + AdbOutput::quoted(output) + QStringLiteral(". Restart the bar."));
    co_return false;
}

QCoro::Task<std::optional<bool>> MaintenanceArea::cubeAnswersOnBus()
{
    const std::optional<AdbBridge> bridge = adbForBar();
    if (!bridge)
        co_return std::nullopt;
    auto connecting = bridge->connect();
    if (!co_await std::move(connecting))
        co_return std::nullopt;
    auto asking = bridge->shell(busCommand);
    const QString output = co_await std::move(asking);

    QStringList lines;
    for (const QStringView line : QStringView(output).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed.toString());
    }
    const std::optional<double> barNow = lines.isEmpty() ? std::nullopt : AdbOutput::number(lines.first());
    if (!barNow)
        co_return std::nullopt;
    if (lines.size() == 1)
        co_return false; // no reply of the cube in the log at all
    const std::optional<double> stamp = AdbOutput::number(lines.last().section(u' ', 0, 0, QString::SectionSkipEmpty));
    if (!stamp)
        co_return false;
    // Both times come from the bar's clock: this computer's clock does not matter.
    const double age = *barNow - *stamp;
    const bool answering = age < busAnswerSeconds;
    WireLog::shared().event(QStringLiteral("cube on the bus: last reply ") + QString::number(qint64(std::floor(age)))
                            + QStringLiteral(" s ago → ") + (answering ? QStringLiteral("answering") : QStringLiteral("silent")));
    co_return answering;
}

QCoro::Task<bool> MaintenanceArea::recoverStaleCubeModule()
{
    QPointer<MaintenanceArea> self(this);
    if (m_lastStaleModuleRestartMs && Timing::monotonicMs() - *m_lastStaleModuleRestartMs < staleRestartSpacingMs)
        co_return false;
    auto asking = cubeAnswersOnBus();
    const std::optional<bool> answers = co_await std::move(asking);
    if (!self || answers != true)
        co_return false;
    // Counted from before the restart, whatever its outcome.
    m_lastStaleModuleRestartMs = Timing::monotonicMs();
    setLastStaleModuleRestart(Timing::now());
    auto restarting = restartBarLauncher(QStringLiteral("it reports the cube offline while the cube still answers on the bus"));
    co_return co_await std::move(restarting);
}

DoctorAction MaintenanceArea::hotspotAction(const QString &cubeSerial) const
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<Store::Hotspot> hotspot = bar ? m_context.store->hotspot(bar->serialNo) : std::nullopt;
    auto *self = const_cast<MaintenanceArea *>(this);
    if (bar && hotspot) {
        // The password is read again when the action runs; the action keeps none.
        return DoctorAction::on(self, QStringLiteral("Use the DiveVez hotspot"), [cubeSerial, barSerial = bar->serialNo](MaintenanceArea &area) {
            const std::optional<Store::Hotspot> stored = area.m_context.store->hotspot(barSerial);
            if (stored)
                Q_EMIT area.cubeWiFiWanted(cubeSerial, stored->ssid, stored->password);
        });
    }
    return DoctorAction::on(self, QStringLiteral("Set cube Wi-Fi…"), [](MaintenanceArea &area) {
        if (area.m_neighbours.showCubeWiFiSheet)
            area.m_neighbours.showCubeWiFiSheet();
    });
}

void MaintenanceArea::setCubeScreen(bool on, const QString &cubeSerial)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        return;
    [](QPointer<MaintenanceArea> self, DiveVezSession session, QString serial, bool on) -> QCoro::Task<> {
        auto writing = session.writeProperty(serial, cubeScreenProperty, on ? 1 : 0, cubeScreenWriteSeconds);
        const std::optional<qint64> code = co_await std::move(writing);
        if (!self)
            co_return;
        if (code == 200) {
            Q_EMIT self->cubeScreenKnown(on);
            self->m_context.say(QStringLiteral("Cube screen ") + (on ? QStringLiteral("on") : QStringLiteral("off")) + u'.');
        } else {
            self->m_context.say(QStringLiteral("The bar did not confirm the screen change."));
        }
    }(this, *session, cubeSerial, on);
}

void MaintenanceArea::restartCube(const QString &cubeSerial)
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        return;
    [](QPointer<MaintenanceArea> self, DiveVezSession session, QString serial) -> QCoro::Task<> {
        auto writing = session.writeProperty(serial, cubeRestartProperty, true, cubeRestartWriteSeconds);
        co_await std::move(writing);
        if (self)
            self->m_context.say(QStringLiteral("Restarting the cube — back in about 20 s."));
    }(this, *session, cubeSerial);
}
