#pragma once

#include "feeds/PageInfo.h"

// The Teams page of the bar.
namespace TeamsPage {

PageInfo info();

} // namespace TeamsPage
