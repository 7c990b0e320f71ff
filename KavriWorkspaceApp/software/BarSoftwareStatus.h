#pragma once

#include "maintenance/NamedVersion.h"
#include "software/VendorRelease.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The vendor software installed on the bar and the vendor's latest release.
struct BarSoftwareStatus {
    std::optional<NamedVersion> launcher;
    std::optional<NamedVersion> bridge;
    std::optional<VendorRelease::Release> release;
    std::optional<QDateTime> checkedAt;
    std::optional<QString> message;
    friend bool operator==(const BarSoftwareStatus &, const BarSoftwareStatus &) = default;
};
