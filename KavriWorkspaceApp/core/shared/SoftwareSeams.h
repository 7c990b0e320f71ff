#pragma once

#include "core/shared/VendorHosts.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <optional>

// What tests replace in the software area; empty members take the real thing.
struct SoftwareSeams {
    // Where the adb tool is looked for, in order; empty: AdbBridge::standardLocations().
    QStringList adbCandidates;
    // The vendor's services; none: the built-in values with the user's overrides.
    std::optional<VendorHosts> hosts;
    // Whom the vendor's services are trusted as; none: the system's configuration.
    std::optional<QSslConfiguration> tls;
    // Where the companion APKs are looked for, in order; empty: the installed folder
    // beside the executable, then a development copy beside it.
    QStringList barAppFolders;
    // Where verified vendor downloads are kept; empty: the user's cache folder.
    QString vendorCacheDir;
    // The unzip tool that extracts an APK's manifest; empty: ApkInfo::standardUnzip().
    QString unzip;
};
