#pragma once

#include "feeds/PageInfo.h"

// The Tasks page of the bar.
namespace TasksPage {

PageInfo info();

} // namespace TasksPage
