#pragma once

#include "feeds/PageInfo.h"

// The Earth page of the bar.
namespace EarthPage {

PageInfo info();

} // namespace EarthPage
