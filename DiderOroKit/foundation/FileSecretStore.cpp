#include "FileSecretStore.h"

#include "HexDigit.h"
#include "SecretMigration.h"
#include "Store.h"
#include "TextFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {
const QString kSuffix = QStringLiteral(".secret");

// The bytes that a file name of hexadecimal pairs stands for; empty when it is not one.
std::optional<QByteArray> fromHexPairs(QStringView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex.at(i).unicode());
        const int low = hexDigitValue(hex.at(i + 1).unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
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
        const auto bytes = fromHexPairs(QStringView(name).chopped(kSuffix.size()));
        if (!bytes)
            continue;
        if (const auto account = TextFiles::strictUtf8(*bytes))
            accounts.append(*account);
    }
    return accounts;
}
