#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// The processes of this machine as /proc shows them. A process that ends while it is read,
// or whose entries may not be read, is left out.
namespace ProcessTable {

struct Entry {
    pid_t pid = 0;
    pid_t parent = 0;
    uid_t realUid = 0;
    uid_t effectiveUid = 0;
    QByteArrayList argv; // as the process was started, without decoding
};

QList<Entry> list();
std::optional<Entry> read(pid_t pid);
// Whether `pid` runs: it exists and is not a zombie waiting to be reaped.
bool isRunning(pid_t pid);
// The program a process runs (/proc/<pid>/exe); none when it may not be read.
std::optional<QByteArray> executable(pid_t pid);
// The program this process runs.
QByteArray ownExecutable();

} // namespace ProcessTable
