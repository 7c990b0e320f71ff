#pragma once

#include "foundation/SecretAccount.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class FileSecretStore;
class QSettings;
class SecretStore;

// Moves secrets from the old places to the current backend, and destroys what it moved.
//
// Older versions kept secrets in a "tokens" folder, in "settings.json", inside
// "divevezs.json" and, with the file backend, in the "secrets" folder. Each value is
// written to the backend and read back; only a verified move destroys its plain copy. A
// flag in the user defaults (one per backend kind) makes later starts skip the run once
// everything has moved; while anything fails, every start tries again.
class SecretMigration
{
public:
    struct Failure {
        QString account; // the slot's description
        qint32 status = 0;
        friend bool operator==(const Failure &, const Failure &) = default;
    };

    struct Report {
        QStringList moved; // descriptions, in the order moved
        QList<Failure> failed;
        bool skipped = false; // the flag was set and nothing was tried
        bool ok() const { return failed.isEmpty(); }
    };

    // `directory` is the application's folder; `extraSource` may be null.
    static Report run(const QString &directory, SecretStore &into, QSettings &defaults, const QString &flagKey,
                      FileSecretStore *extraSource);

    // The slot an account text names; the inverse of SecretAccount::account().
    static std::optional<SecretAccount> parse(const QString &account);

    // Overwrites the file with zeros, syncs it and unlinks it. Only a regular file with one
    // link is overwritten: a symbolic link, or a name that shares its file with another
    // (a hard link), is removed and the file it leads to left alone. Reports nothing.
    static void shred(const QString &path);
};
