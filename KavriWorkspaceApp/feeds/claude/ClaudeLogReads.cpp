#include "feeds/claude/ClaudeLogReads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Starts `task` on `home`'s thread and waits for its answer on this one, at most `seconds`;
// `fallback` when it did not come in time (or `home` is gone).
template<typename T>
T awaitOn(QObject *home, std::function<QCoro::Task<T>()> task, T fallback, double seconds)
{
    struct Shared {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<T> value;
    };
    if (!home)
        return fallback;
    const auto shared = std::make_shared<Shared>();
    const bool posted = QMetaObject::invokeMethod(
        home,
        [shared, task = std::move(task)] {
            [](std::shared_ptr<Shared> shared, std::function<QCoro::Task<T>()> task) -> QCoro::Task<> {
                T value = co_await task();
                const std::lock_guard locked(shared->lock);
                shared->value = std::move(value);
                shared->ready.notify_all();
            }(shared, task);
        },
        Qt::QueuedConnection);
    if (!posted)
        return fallback;
    std::unique_lock locked(shared->lock);
    shared->ready.wait_for(locked, std::chrono::duration<double>(seconds), [&shared] { return shared->value.has_value(); });
    return shared->value ? std::move(*shared->value) : fallback;
}

} // namespace

ClaudeLogReads::ClaudeLogReads(ClaudeUsage::Logs logs, CmuxNames::Tool tool, QObject *home)
    : m_logs(std::move(logs))
    , m_tool(std::move(tool))
    , m_home(home ? home : QCoreApplication::instance())
{
}

QList<ClaudeReads::Workspace> ClaudeLogReads::workspaces()
{
    if (m_tool.path.isEmpty())
        return {};
    const CmuxNames::Tool tool = m_tool;
    const QList<CmuxNames::Workspace> found = awaitOn<QList<CmuxNames::Workspace>>(
        m_home, [tool] { return CmuxNames::workspaces(tool); }, {}, hopSeconds);
    QList<Workspace> list;
    for (const CmuxNames::Workspace &workspace : found)
        list.append(Workspace{workspace.directory, workspace.title});
    return list;
}

std::optional<ClaudeUsage::Session> ClaudeLogReads::latestSession(const QString &cwd)
{
    return ClaudeUsage::latestSession(cwd, m_logs);
}

QList<ClaudeUsage::Session> ClaudeLogReads::sessions(double windowSeconds)
{
    return ClaudeUsage::sessions(windowSeconds, m_logs);
}

QMap<QString, QString> ClaudeLogReads::byDirectory()
{
    if (m_tool.path.isEmpty())
        return {};
    const CmuxNames::Tool tool = m_tool;
    return awaitOn<QMap<QString, QString>>(m_home, [tool] { return CmuxNames::byDirectory(tool); }, {}, hopSeconds);
}

QMap<QString, QString> ClaudeLogReads::claudeStatus(double maxAgeSeconds)
{
    if (m_tool.path.isEmpty())
        return {};
    const CmuxNames::Tool tool = m_tool;
    return awaitOn<QMap<QString, QString>>(m_home, [tool, maxAgeSeconds] { return CmuxNames::claudeStatus(tool, maxAgeSeconds); }, {},
                                           hopSeconds);
}

ClaudeUsage::Snapshot ClaudeLogReads::snapshot(double activeWindowSeconds)
{
    return ClaudeUsage::snapshot(activeWindowSeconds, m_logs);
}
