#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

// The documentation screenshot mode, asked for with "QUILLMOR_SNAPSHOTS" (a folder). It takes
// the process over before any window exists, in two processes: the first (the parent)
// prepares a sandbox home under the folder and starts the program again inside it; the
// second (the child, marked by "QUILLMOR_SNAPSHOT_HOME") fills a fresh model with demo state
// and writes the pictures. "QUILLMOR_SNAPSHOT_QUICK" stops after the light page pictures.
namespace Snapshots {
enum class Role { off, parent, child };
Role role(const QProcessEnvironment &environment);

// The parent's whole run; none when this process is not the parent. Called before any
// QApplication exists: it needs no display. `argc`/`argv` are the program's.
std::optional<int> runParentIfRequested(int &argc, char **argv);
// The child's whole run, on the running QApplication; none when this process is not the
// child, and start-up goes on.
std::optional<int> runIfRequested();

// Prepares the sandbox under `out` from the user's folders and runs `program` in it with
// `arguments`, the output passed through; the child's exit status, or 1 when it could not
// be started.
int relaunchInSandboxHome(const QString &out, const QString &program, const QStringList &arguments);
} // namespace Snapshots
