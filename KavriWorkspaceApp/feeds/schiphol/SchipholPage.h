#pragma once

#include "feeds/PageInfo.h"

// The Schiphol page of the bar.
namespace SchipholPage {

PageInfo info();

} // namespace SchipholPage
