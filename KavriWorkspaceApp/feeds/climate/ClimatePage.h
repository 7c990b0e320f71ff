#pragma once

#include "feeds/PageInfo.h"

// The Climate page of the bar.
namespace ClimatePage {

PageInfo info();

// "heat/<room>/<setting>" or "schedule"; any other form is refused.
PageInfo::ParsedAction parseAction(const QStringList &pieces);

} // namespace ClimatePage
