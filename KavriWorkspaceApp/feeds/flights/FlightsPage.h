#pragma once

#include "feeds/PageInfo.h"

// The Flights page of the bar.
namespace FlightsPage {

PageInfo info();

} // namespace FlightsPage
