#pragma once

#include "core/shared/NamedVersion.h"
#include "vendor/VendorRelease.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The vendor software installed on the bar and the vendor's latest release.
struct BarSoftwareStatus {
    std::optional<NamedVersion> launcher;
    std::optional<NamedVersion> bridge;
    std::optional<VendorRelease::Release> release;
    std::optional<QDateTime> checkedAt;
    std::optional<QString> message;

    // The release's launcher when the bar has a launcher of a lower version code.
    std::optional<VendorRelease::Asset> launcherUpdate() const
    {
        return newer(release ? release->launcher : std::nullopt, launcher);
    }
    std::optional<VendorRelease::Asset> bridgeUpdate() const
    {
        return newer(release ? release->bridge : std::nullopt, bridge);
    }
    // Bridge first: the order updates are downloaded and installed in.
    QList<VendorRelease::Asset> updates() const
    {
        QList<VendorRelease::Asset> list;
        if (const auto asset = bridgeUpdate())
            list.append(*asset);
        if (const auto asset = launcherUpdate())
            list.append(*asset);
        return list;
    }

    friend bool operator==(const BarSoftwareStatus &, const BarSoftwareStatus &) = default;

private:
    static std::optional<VendorRelease::Asset> newer(const std::optional<VendorRelease::Asset> &asset,
                                                     const std::optional<NamedVersion> &installed)
    {
        if (!asset || !installed || installed->code >= asset->versionCode())
            return std::nullopt;
        return asset;
    }
};
