#include "feeds/claude/ClaudeWatch.h"

#include "core/AppSettings.h"
#include "core/shared/Theme.h"
#include "feeds/FeedWaits.h"
#include "feeds/claude/ClaudeUsage.h"
#include "foundation/PoolTask.h"
#include "platform/DesktopNotifier.h"

namespace ClaudeWatch {

namespace {

bool wanted(const AppSettings &settings)
{
    return settings.claudeNotifyWaiting() && settings.vivoCards().contains(Theme(Theme::claude));
}

} // namespace

QString title()
{
    return QStringLiteral("Claude Code is waiting for you");
}

QString body(int count)
{
    if (count == 1)
        return QStringLiteral("A session ended its turn and needs your input.");
    return QString::number(count) + QStringLiteral(" sessions ended their turn and need your input.");
}

QCoro::Task<> run(QPointer<AppSettings> settings, Seams seams, CancelToken cancel)
{
    if (!seams.countWaiting)
        seams.countWaiting = [] { return ClaudeUsage::waitingSessions(windowSeconds); };
    if (!seams.notify) {
        seams.notify = [notifier = DesktopNotifier()](const QString &title, const QString &body) { notifier.notify(title, body); };
    }
    int last = 0;
    while (!cancel.isCancelled() && settings) {
        if (wanted(*settings)) {
            auto counting = onThreadPool<int>(seams.countWaiting);
            const int count = co_await std::move(counting);
            if (cancel.isCancelled())
                co_return;
            if (count > last)
                seams.notify(title(), body(count));
            last = count;
        }
        // A plain sleep: no wake signal cuts it short, only the end of the watch.
        auto sleeping = FeedWaits::pause(intervalSeconds, cancel);
        co_await std::move(sleeping);
    }
}

} // namespace ClaudeWatch
