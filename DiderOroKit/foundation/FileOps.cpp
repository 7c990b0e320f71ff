#include "foundation/FileOps.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FileOps {
namespace {
int sysOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t sysWrite(int fd, const void *data, size_t size) { return ::write(fd, data, size); }
int sysFsync(int fd) { return ::fsync(fd); }
int sysClose(int fd) { return ::close(fd); }
int sysRename(const char *from, const char *to) { return ::rename(from, to); }
int sysUnlink(const char *path) { return ::unlink(path); }

const Table g_system{sysOpen, sysWrite, sysFsync, sysClose, sysRename, sysUnlink};
std::atomic<const Table *> g_current{&g_system};
} // namespace

const Table &system() { return g_system; }
const Table &current() { return *g_current.load(); }
void setForTesting(const Table *table) { g_current.store(table ? table : &g_system); }

} // namespace FileOps
