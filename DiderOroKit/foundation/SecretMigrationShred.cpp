#include "foundation/FileOps.h"
#include "foundation/SecretMigration.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void SecretMigration::shred(const QString &path)
{
    const FileOps::Table &ops = FileOps::current();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ops.open(native.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd >= 0) {
        struct stat info {};
        // The zeros reach every name of the file: one that has another name (a hard link) is
        // only unlinked, so the file under that other name keeps its bytes.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_size > 0) {
            const QByteArray zeros(qsizetype(info.st_size), '\0');
            [[maybe_unused]] const ssize_t n = ops.write(fd, zeros.constData(), size_t(zeros.size()));
            ops.fsync(fd);
        }
        ops.close(fd);
    }
    ops.unlink(native.constData());
}
