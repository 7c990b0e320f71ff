#include "foundation/FileSecretStore.h"

#include "foundation/HexPairs.h"
#include "foundation/SecretMigration.h"
#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {
const QString kSuffix = QStringLiteral(".secret");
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
    return TextFiles::readUtf8(url(slot));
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
