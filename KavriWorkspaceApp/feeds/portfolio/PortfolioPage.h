#pragma once

#include "feeds/PageInfo.h"

// The Portfolio page of the bar.
namespace PortfolioPage {

PageInfo info();

} // namespace PortfolioPage
