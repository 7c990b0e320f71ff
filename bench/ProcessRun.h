#pragma once

// Timing another program as a whole process, for the benchmarks that set our code beside a
// command-line tool: wall time and peak resident memory from the kernel's account.

#include <QByteArray>
#include <QElapsedTimer>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

struct ProcessRun {
    double ms = -1;
    long peakKiB = -1;
    QByteArray output;
};

// Starts `arguments` with its output into `outPath` (this process's own when empty) and
// waits; none of the figures on a failure.
inline ProcessRun spawnAndWait(const std::vector<std::string> &arguments, const std::string &outPath)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ProcessRun run;
    const int started = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// The fastest of three runs of `run(arguments)`.
template<typename Runner>
ProcessRun bestOfThree(Runner run, const std::vector<std::string> &arguments)
{
    ProcessRun best;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun one = run(arguments);
        if (one.ms >= 0 && (best.ms < 0 || one.ms < best.ms))
            best = one;
    }
    return best;
}
