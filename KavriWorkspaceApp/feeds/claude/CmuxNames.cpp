#include "feeds/claude/CmuxNames.h"

#include "foundation/Timing.h"
#include "platform/ToolRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSet>

namespace CmuxNames {

namespace {

QList<QByteArray> linesOf(const QByteArray &output)
{
    QList<QByteArray> lines = QString::fromUtf8(output).toUtf8().split('\n');
    lines.removeIf([](const QByteArray &line) { return line.isEmpty(); });
    return lines;
}

bool executable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

Caches &cachesOf(const Tool &tool)
{
    return tool.caches ? *tool.caches : shared();
}

bool fresh(const std::optional<qint64> &at, double maxAgeSeconds)
{
    return at && double(Timing::monotonicMs() - *at) < maxAgeSeconds * 1000;
}

} // namespace

Caches &shared()
{
    static Caches caches;
    return caches;
}

QStringList windowIds(const QByteArray &output)
{
    QStringList ids;
    for (const QByteArray &line : linesOf(output)) {
        for (const QByteArray &piece : line.split(' ')) {
            if (piece.size() == 36 && piece.count('-') == 4) {
                ids << QString::fromUtf8(piece);
                break;
            }
        }
    }
    return ids;
}

std::optional<QList<Workspace>> workspacesOf(const QByteArray &output)
{
    const QJsonDocument document = QJsonDocument::fromJson(output);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("workspaces"));
    if (!list.isArray())
        return std::nullopt;
    QList<Workspace> workspaces;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const QJsonValue directory = object.value(QLatin1String("current_directory"));
        if (!directory.isString() || directory.toString().isEmpty())
            continue;
        Workspace workspace;
        workspace.directory = directory.toString();
        const QJsonValue title = object.value(QLatin1String("custom_title"));
        if (object.value(QLatin1String("has_custom_title")) == QJsonValue(true) && title.isString() && !title.toString().isEmpty())
            workspace.title = title.toString();
        const QJsonValue ref = object.value(QLatin1String("ref"));
        workspace.ref = ref.isString() ? ref.toString() : QString();
        workspaces.append(workspace);
    }
    return workspaces;
}

std::optional<QString> claudeState(const QByteArray &output)
{
    static const QStringList states{QStringLiteral("running"), QStringLiteral("waiting"), QStringLiteral("idle")};
    std::optional<QString> state;
    for (const QByteArray &raw : linesOf(output)) {
        QByteArray line = raw;
        while (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove(0, 1);
        while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        if (!line.startsWith("claude_code="))
            continue;
        const QStringList words = QString::fromUtf8(line.mid(int(qstrlen("claude_code=")))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString word = words.isEmpty() ? QString() : words.first().toLower();
        if (states.contains(word))
            state = word;
    }
    return state;
}

QCoro::Task<std::optional<QByteArray>> run(QString path, QStringList arguments)
{
    ToolRun request;
    request.program = path;
    request.arguments = std::move(arguments);
    request.timeoutSeconds = runSeconds;
    request.maxOutputBytes = maxOutputBytes;
    request.environment = {{QStringLiteral("CMUX_QUIET"), QStringLiteral("1")}};
    auto running = ToolRunner::run(std::move(request));
    const ToolResult result = co_await std::move(running);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return result.output;
}

QCoro::Task<QList<Workspace>> read(QString path)
{
    QList<Workspace> workspaces;
    if (!executable(path))
        co_return workspaces;
    auto listing = run(path, {QStringLiteral("list-windows")});
    const std::optional<QByteArray> windows = co_await std::move(listing);
    if (!windows)
        co_return workspaces;
    QSet<QString> seen;
    for (const QString &window : windowIds(*windows)) {
        auto asking = run(path, {QStringLiteral("workspace"), QStringLiteral("list"), QStringLiteral("--window"), window, QStringLiteral("--json")});
        const std::optional<QByteArray> output = co_await std::move(asking);
        const std::optional<QList<Workspace>> found = output ? workspacesOf(*output) : std::nullopt;
        for (const Workspace &workspace : found.value_or(QList<Workspace>())) {
            if (seen.contains(workspace.directory))
                continue;
            seen.insert(workspace.directory);
            workspaces.append(workspace);
        }
    }
    co_return workspaces;
}

QCoro::Task<QList<Workspace>> workspaces(Tool tool)
{
    // No tool: empty at once, nothing started and nothing stored.
    if (!executable(tool.path))
        co_return QList<Workspace>();
    Caches &caches = cachesOf(tool);
    {
        const QMutexLocker locker(&caches.lock);
        if (fresh(caches.listAt, listSeconds))
            co_return QList<Workspace>(caches.list); // a copy: co_return moves from what it is given
    }
    auto reading = read(tool.path);
    const QList<Workspace> list = co_await std::move(reading);
    const QMutexLocker locker(&caches.lock);
    caches.list = list;
    caches.listAt = Timing::monotonicMs();
    co_return list;
}

QCoro::Task<QMap<QString, QString>> byDirectory(Tool tool)
{
    auto listing = workspaces(tool);
    const QList<Workspace> list = co_await std::move(listing);
    QMap<QString, QString> titles;
    for (const Workspace &workspace : list) {
        if (workspace.title && !titles.contains(workspace.directory))
            titles.insert(workspace.directory, *workspace.title);
    }
    co_return titles;
}

QCoro::Task<QMap<QString, QString>> claudeStatus(Tool tool, double maxAgeSeconds)
{
    if (!executable(tool.path))
        co_return QMap<QString, QString>();
    Caches &caches = cachesOf(tool);
    {
        const QMutexLocker locker(&caches.lock);
        if (fresh(caches.statusAt, maxAgeSeconds))
            co_return QMap<QString, QString>(caches.status); // a copy, as above
    }
    auto listing = workspaces(tool);
    const QList<Workspace> list = co_await std::move(listing);
    QMap<QString, QString> status;
    for (const Workspace &workspace : list) {
        if (workspace.ref.isEmpty())
            continue;
        auto asking = run(tool.path, {QStringLiteral("sidebar-state"), QStringLiteral("--workspace"), workspace.ref});
        const std::optional<QByteArray> output = co_await std::move(asking);
        if (const std::optional<QString> state = output ? claudeState(*output) : std::nullopt)
            status.insert(workspace.directory, *state);
    }
    const QMutexLocker locker(&caches.lock);
    caches.status = status;
    caches.statusAt = Timing::monotonicMs();
    co_return status;
}

} // namespace CmuxNames
