#pragma once

#include <sys/types.h>

// The system calls behind the private write and the shredder, behind one table so tests
// can make a single step fail (as root, permissions alone cannot).
namespace FileOps {

struct Table {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
};

const Table &system();
const Table &current();
// Replaces the table for the whole process; nullptr restores the system calls.
void setForTesting(const Table *table);

} // namespace FileOps
