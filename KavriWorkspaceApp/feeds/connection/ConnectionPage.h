#pragma once

#include "feeds/PageInfo.h"

// The Connection page of the bar.
namespace ConnectionPage {

PageInfo info();

} // namespace ConnectionPage
