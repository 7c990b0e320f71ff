#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QProcess;

// One run of an outside tool (adb, unzip, ping, ...): what to start and how to bound it.
struct ToolRun {
    QString program;             // an absolute path; never looked up on the search path
    QStringList arguments;       // handed over as they are: no shell ever reads them
    double timeoutSeconds = 10;  // through Timing::workDuration; then SIGTERM, and SIGKILL after killAfterSeconds
    // Bytes for the child's standard input, written and then closed: how a secret reaches a
    // tool. None closes standard input at once.
    std::optional<QByteArray> input;
    // Standard error into the same pipe as standard output, in the order the tool wrote them.
    bool mergeErrors = false;
    // Output kept at most; a tool that writes more is stopped like one that ran out of time.
    qsizetype maxOutputBytes = 16 * 1024 * 1024;
    // Variables added to the child's environment, or replacing ones of the same name (after
    // LC_ALL=C, so a tool may be given its own).
    QList<std::pair<QString, QString>> environment;
};

// How a run ended and what the tool wrote.
struct ToolResult {
    enum class End {
        exited,     // ended by itself; see exitCode
        crashed,    // ended by a signal we did not send
        timedOut,   // stopped at its time-out
        capped,     // stopped because it wrote more than we keep
        notStarted, // no such file, not executable, or the system refused
    };
    End end = End::notStarted;
    int exitCode = -1;  // exited only
    QByteArray output;  // standard output (with standard error when merged)
    QByteArray errors;  // standard error when not merged

    bool succeeded() const { return end == End::exited && exitCode == 0; }
    // "not started", "timed out", ... for log lines.
    QString endText() const;
};

// The one runner of child processes. Every child starts from the main thread with the C
// locale, no shell, and a parent-death signal, so none outlives a killed application.
//
// The call ends when the direct child has exited: a grandchild that inherited the pipe (adb
// starting its server) cannot keep it waiting. The event loop runs on meanwhile.
namespace ToolRunner {

inline constexpr double killAfterSeconds = 2;

QCoro::Task<ToolResult> run(ToolRun run);

// Sets up a long-running child the caller starts and reads itself (a log tail) the same
// way: C locale, standard input closed, the parent-death signal. Main thread only.
void prepare(QProcess &process);

// How many runs have not ended yet; for tests, which end before the tools they started.
int runsUnderWay();

} // namespace ToolRunner
