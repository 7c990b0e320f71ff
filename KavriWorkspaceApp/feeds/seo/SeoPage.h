#pragma once

#include "feeds/PageInfo.h"

// The SEO page of the bar.
namespace SeoPage {

PageInfo info();

} // namespace SeoPage
