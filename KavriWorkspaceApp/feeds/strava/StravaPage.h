#pragma once

#include "feeds/PageInfo.h"

// The Training page of the bar.
namespace StravaPage {

PageInfo info();

// The home line: this week's distance, or that nothing was done while connected.
std::optional<Feed::HomeLine> homeLine(const QJsonObject &data);

} // namespace StravaPage
