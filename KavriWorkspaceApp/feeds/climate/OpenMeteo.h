#pragma once

#include <QString>

#include <optional>

namespace OpenMeteo {

// The weather now at one place.
struct Now {
    double temperature = 0;
    QString unitSuffix;
    qint64 code = 0;
    QString sky;
    bool isDay = true;
    std::optional<double> humidity;
    std::optional<double> windSpeed;
    QString windSuffix;
    QString place;
    friend bool operator==(const Now &, const Now &) = default;
};

} // namespace OpenMeteo
