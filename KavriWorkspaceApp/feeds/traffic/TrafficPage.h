#pragma once

#include "feeds/PageInfo.h"

// The Traffic page of the bar.
namespace TrafficPage {

PageInfo info();

} // namespace TrafficPage
