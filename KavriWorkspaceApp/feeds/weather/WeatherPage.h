#pragma once

#include "feeds/PageInfo.h"

// The Weather page of the bar.
namespace WeatherPage {

PageInfo info();

} // namespace WeatherPage
