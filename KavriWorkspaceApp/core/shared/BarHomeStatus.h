#pragma once

#include "core/shared/NamedVersion.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The bar's home app: our companion home app as installed, and the home app in use.
struct BarHomeStatus {
    std::optional<NamedVersion> installed;
    std::optional<QString> current;
    std::optional<QDateTime> checkedAt;
    std::optional<QString> message;
    friend bool operator==(const BarHomeStatus &, const BarHomeStatus &) = default;
};
