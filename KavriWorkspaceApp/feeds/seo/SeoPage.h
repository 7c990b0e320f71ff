#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The SEO page of the bar.
namespace SeoPage {

PageInfo info();

// The site the page checks, from the settings now.
QString url(const FeedContext &context);

} // namespace SeoPage
