#pragma once

#include <array>

// Cycling the companion apps on the bar's screen.
namespace BarCycle {

// The minutes per app the cycle offers, in the order shown.
inline constexpr std::array<int, 4> intervals{1, 3, 5, 10};

} // namespace BarCycle
