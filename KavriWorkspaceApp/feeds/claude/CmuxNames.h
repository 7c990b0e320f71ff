#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The cmux terminal's workspaces, asked of its command-line tool: which are open, the folder
// each works in, the title the user gave it and the state Claude Code reports there. The tool
// has no Linux build, so the path is empty unless one is given; without an executable there
// every answer is empty at once and nothing is started. Runs go through ToolRunner (main
// thread, CMUX_QUIET=1, 1 MiB of output, killed after 3 s); answers are cached under one lock
// (the list for 30 s, the states for the age the caller asks). Nothing fails: a problem
// empties the part of the answer it touches.
namespace CmuxNames {

// One open workspace.
struct Workspace {
    QString directory;            // never empty
    std::optional<QString> title; // the custom title, when set and not empty
    QString ref;                  // the tool's reference (empty when it gives none)
    friend bool operator==(const Workspace &, const Workspace &) = default;
};

// The tool's bounds.
inline constexpr double runSeconds = 3;
inline constexpr qsizetype maxOutputBytes = 1024 * 1024;
inline constexpr double listSeconds = 30;

// The last answers and when they were read (monotonic ms; none: never).
struct Caches {
    QMutex lock;
    std::optional<qint64> listAt;
    QList<Workspace> list;
    std::optional<qint64> statusAt;
    QMap<QString, QString> status;
};
// The process-wide caches.
Caches &shared();

// Where the tool is and which caches its answers go to.
struct Tool {
    QString path;             // empty: no tool (this computer has none)
    Caches *caches = nullptr; // null: shared()
};

// ---- What the tool's output means (pure)

// The window ids of "list-windows": per line the first 36-character piece with four "-".
QStringList windowIds(const QByteArray &output);
// The workspaces of one window's "workspace list --json"; none when it is not that shape.
std::optional<QList<Workspace>> workspacesOf(const QByteArray &output);
// The Claude Code state of "sidebar-state": the last "claude_code=" line with "running",
// "waiting" or "idle" (any case); none without one.
std::optional<QString> claudeState(const QByteArray &output);

// ---- Runs (main thread)

// One run: the standard output, or none when it could not start, failed or ran out of time.
QCoro::Task<std::optional<QByteArray>> run(QString path, QStringList arguments);
// Every window's workspaces, one per folder (the first wins), without the cache.
QCoro::Task<QList<Workspace>> read(QString path);
// The open workspaces, at most 30 s old.
QCoro::Task<QList<Workspace>> workspaces(Tool tool);
// The custom titles by folder.
QCoro::Task<QMap<QString, QString>> byDirectory(Tool tool);
// Claude Code's state by folder ("running", "waiting", "idle"), at most `maxAgeSeconds` old.
QCoro::Task<QMap<QString, QString>> claudeStatus(Tool tool, double maxAgeSeconds);

} // namespace CmuxNames
