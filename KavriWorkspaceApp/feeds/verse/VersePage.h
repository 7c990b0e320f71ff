#pragma once

#include "feeds/PageInfo.h"

// The Verse page of the bar.
namespace VersePage {

PageInfo info();

} // namespace VersePage
