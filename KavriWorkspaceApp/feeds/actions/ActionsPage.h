#pragma once

#include "feeds/PageInfo.h"

// The GitHub Actions page of the bar.
namespace ActionsPage {

PageInfo info();

} // namespace ActionsPage
