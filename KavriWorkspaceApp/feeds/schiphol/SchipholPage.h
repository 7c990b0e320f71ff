#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Schiphol page of the bar.
namespace SchipholPage {

PageInfo info();

// The flights page is looked at: fetched under 120 s ago.
bool open(const FeedContext &context);
// The home glance is looked at: fetched under 120 s ago.
bool homeOpen(const FeedContext &context);
// The home line: the runways in use for landing and take-off.
std::optional<Feed::HomeLine> homeLine(const QJsonObject &data);

} // namespace SchipholPage
