// The end of presence: the loop and its log tail stop, and the bar gets its ordinary
// screen-off time-out back.
#include "maintenance/MaintenanceArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/SettingIntervals.h"
#include "maintenance/AdbBridge.h"

void MaintenanceArea::stopPresence(AppSettings *settings)
{
    m_presenceTask.cancel();
    if (QProcess *tail = m_presenceLog.data()) {
        m_presenceLog.clear();
        tail->terminate();
    }
    const std::optional<AdbBridge> adb = adbForBar();
    if (!adb || !settings)
        return;
    const qint64 minutes = SettingIntervals::bounded(settings->presenceSleepMinutes(), SettingIntervals::presenceSleepMinutes);
    [](AdbBridge adb, qint64 milliseconds) -> QCoro::Task<> {
        auto restoring = adb.shell(QStringLiteral("settings put system screen_off_timeout ") + QString::number(milliseconds));
        co_await std::move(restoring);
    }(*adb, minutes * 60000);
}
