#pragma once

#include "feeds/PageInfo.h"

// The Sun & Moon page of the bar.
namespace SkyPage {

PageInfo info();

} // namespace SkyPage
