#pragma once

#include <QString>

// Moves secrets from the old places to the current backend, and destroys what it moved.
class SecretMigration
{
public:
    // Overwrites the file with zeros, syncs it and unlinks it. Never follows a symbolic
    // link: a link is removed and its target left alone. Reports nothing.
    static void shred(const QString &path);
};
