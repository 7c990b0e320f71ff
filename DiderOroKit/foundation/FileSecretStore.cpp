#include "foundation/FileSecretStore.h"

#include "foundation/HexPairs.h"
#include "foundation/SecretMigration.h"
#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kSuffix = QStringLiteral(".secret");

// Takes every access of the group and of others from what stands at `path` when it is of
// `type` (a link is not followed, so nothing outside changes). The owner's own bits stay as
// they are: a secret the user made read-only stays read-only. True when it was there.
bool holdToOwner(const QString &path, int flags, mode_t type)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool found = ::fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == type;
    const mode_t others = S_IRWXG | S_IRWXO;
    if (found && (info.st_mode & others) != 0)
        ::fchmod(fd, info.st_mode & 07777 & ~others); // an error is ignored: the value is still read
    ::close(fd);
    return found;
}
} // namespace

FileSecretStore::FileSecretStore(const QString &applicationFolder)
    : m_directory(applicationFolder + QStringLiteral("/secrets"))
{
}

QString FileSecretStore::url(const SecretAccount &slot) const
{
    return m_directory + QLatin1Char('/') + QString::fromLatin1(slot.account().toUtf8().toHex()) + kSuffix;
}

std::optional<QString> FileSecretStore::get(const SecretAccount &slot)
{
    // A secret file made readable to others (by hand, a copy, an older version) is brought
    // back to owner-only, with its folder, when it is read.
    const QString path = url(slot);
    if (holdToOwner(path, O_RDONLY, S_IFREG))
        holdToOwner(m_directory, O_RDONLY | O_DIRECTORY, S_IFDIR);
    return TextFiles::readUtf8(path);
}

qint32 FileSecretStore::set(const std::optional<QString> &value, const SecretAccount &slot)
{
    const QString path = url(slot);
    if (value && !value->isEmpty()) {
        QDir().mkpath(QFileInfo(m_directory).absolutePath());
        ::mkdir(QFile::encodeName(m_directory).constData(), 0700); // an existing folder is fine
        return Store::writePrivate(value->toUtf8(), path) ? SecretStatus::ok : SecretStatus::ioError;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        SecretMigration::shred(path);
    return SecretStatus::ok;
}

QStringList FileSecretStore::allAccounts() const
{
    QStringList accounts;
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.endsWith(kSuffix))
            continue;
        const auto bytes = HexPairs::decode(QStringView(name).chopped(kSuffix.size()));
        if (!bytes)
            continue;
        if (const auto account = TextFiles::strictUtf8(*bytes))
            accounts.append(*account);
    }
    return accounts;
}
