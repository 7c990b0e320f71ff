#pragma once

#include "foundation/SecretStore.h"

#include <QStringList>

// Secrets as owner-only files: one file per slot in the "secrets" folder, named by the
// hexadecimal form of the slot's account text. Used where no keyring answers.
class FileSecretStore : public SecretStore
{
public:
    // `applicationFolder` is the application's folder; the files live in its "secrets".
    explicit FileSecretStore(const QString &applicationFolder);

    std::optional<QString> get(const SecretAccount &slot) override;
    qint32 set(const std::optional<QString> &value, const SecretAccount &slot) override;
    QString kind() const override { return QStringLiteral("files"); }

    const QString &directory() const { return m_directory; }
    // The file that holds the slot.
    QString url(const SecretAccount &slot) const;
    // The account texts of every slot file, in listing order; names that do not decode
    // are passed over.
    QStringList allAccounts() const;

private:
    const QString m_directory;
};
