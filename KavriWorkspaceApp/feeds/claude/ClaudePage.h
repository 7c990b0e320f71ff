#pragma once

#include "feeds/PageInfo.h"

// The Claude page of the bar.
namespace ClaudePage {

PageInfo info();

} // namespace ClaudePage
