#pragma once

#include "feeds/PageInfo.h"

// The Music page of the bar.
namespace MusicPage {

PageInfo info();

} // namespace MusicPage
