#pragma once

#include "feeds/PageInfo.h"

// The Tide page of the bar.
namespace TidePage {

PageInfo info();

} // namespace TidePage
