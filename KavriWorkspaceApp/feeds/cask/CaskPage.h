#pragma once

#include "feeds/PageInfo.h"

// The Divive Zudirizad page of the bar.
namespace CaskPage {

PageInfo info();

} // namespace CaskPage
