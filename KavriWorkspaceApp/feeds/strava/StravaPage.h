#pragma once

#include "feeds/PageInfo.h"

// The Training page of the bar.
namespace StravaPage {

PageInfo info();

} // namespace StravaPage
