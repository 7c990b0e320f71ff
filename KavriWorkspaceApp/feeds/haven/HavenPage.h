#pragma once

#include "feeds/PageInfo.h"

// The Haven page of the bar.
namespace HavenPage {

PageInfo info();

} // namespace HavenPage
