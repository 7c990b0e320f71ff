#pragma once

#include "feeds/PageInfo.h"

// The Cloud Status page of the bar.
namespace StatusPage {

PageInfo info();

} // namespace StatusPage
