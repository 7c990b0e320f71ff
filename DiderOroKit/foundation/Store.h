#pragma once

#include <QByteArray>
#include <QString>

// The store of paired bars and the gateway to every secret.
class Store
{
public:
    // The one atomic owner-only write: a hidden temporary file beside the target, created
    // exclusively with mode 0600, written whole, synced, then renamed over the target.
    // The target is either the old file or the complete new one; false on any failure,
    // and no temporary file is left behind. The folder must exist.
    static bool writePrivate(const QByteArray &bytes, const QString &targetPath);
};
