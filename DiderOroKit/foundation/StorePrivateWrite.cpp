/*
 * Writes bytes to a file only the owner can read by going through a temporary file in the same
 * folder and renaming it over the target. Every file call goes through the FileOps table, so the
 * operations can be swapped out. The data is synced before the rename and the folder after it, and
 * any failure removes the temporary file and returns false.
 */
#include "foundation/FileOps.h"
#include "foundation/PrivateTemporary.h"
#include "foundation/Store.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Makes the rename itself durable: without syncing the folder a crash could bring the
// old file back after we reported success.
void syncFolder(const QByteArray &folder)
{
    // If the folder cannot be opened the sync is skipped; fsync's result is not checked either.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

bool Store::writePrivate(const QByteArray &bytes, const QString &targetPath)
{
    const FileOps::Table &ops = FileOps::current();
    const QFileInfo target(targetPath);
    // The temporary file sits in the target's own folder, so the rename stays on one filesystem.
    const QString tempName = PrivateTemporary::nameFor(target.fileName());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray tempPath = QFile::encodeName(target.absolutePath() + QLatin1Char('/') + tempName);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());

    // O_EXCL fails instead of reusing a leftover file, and mode 0600 applies from creation, so no
    // other user can read the file at any point.
    const int fd = ops.open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    bool ok = true;
    qsizetype written = 0;
    // Loops over short writes; a return of zero or below ends the loop as a failure.
    while (written < bytes.size()) {
        const ssize_t n = ops.write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            ok = false;
            break;
        }
        written += n;
    }
    if (ok) {
        // The data is synced before the name points at it; close's result also counts, since it
        // can report write errors that were deferred.
        const bool synced = ops.fsync(fd) == 0;
        const bool closed = ops.close(fd) == 0;
        ok = synced && closed;
    } else {
        ops.close(fd);
    }
    if (ok && ops.rename(tempPath.constData(), finalPath.constData()) == 0) {
        syncFolder(folder);
        return true;
    }
    // Reached on any failure after the file was created: the temporary file is removed and the
    // target is left as it was.
    ops.unlink(tempPath.constData());
    return false;
}
