#pragma once

#include "feeds/PageInfo.h"

// The Headlines page of the bar.
namespace NewsPage {

PageInfo info();

} // namespace NewsPage
