#pragma once

#include "feeds/PageInfo.h"

// The Climate page of the bar.
namespace ClimatePage {

PageInfo info();

} // namespace ClimatePage
