#pragma once

#include "feeds/PageInfo.h"

// The Walk page of the bar.
namespace WalkPage {

PageInfo info();

} // namespace WalkPage
