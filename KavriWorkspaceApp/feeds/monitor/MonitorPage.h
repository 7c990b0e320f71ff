#pragma once

#include "feeds/PageInfo.h"

// The Monitor page of the bar.
namespace MonitorPage {

PageInfo info();

} // namespace MonitorPage
