#pragma once

#include "feeds/PageInfo.h"

// The Calendar page of the bar.
namespace CalendarPage {

PageInfo info();

} // namespace CalendarPage
