#pragma once

#include <QString>

#include <optional>

// Pure pieces of the heating control that the bar's climate page drives.
namespace Climate {

// A heating request as the bar may make it.
struct HeatRequest
{
    double celsius = 0;
    std::optional<qint64> minutes; // none: until the schedule's next change

    friend bool operator==(const HeatRequest &, const HeatRequest &) = default;
};

// The lowest and highest temperature the bar may ask for, in half degrees between.
inline constexpr double minHeatCelsius = 15.0;
inline constexpr double maxHeatCelsius = 25.0;

// Checks the two texts of a heat action: a temperature from 15 to 25 °C in whole or half
// degrees, and "next" or 30, 60, 120 or 240 minutes. Nothing when either is refused.
std::optional<HeatRequest> heatRequest(const QString &celsius, const QString &duration);

} // namespace Climate
