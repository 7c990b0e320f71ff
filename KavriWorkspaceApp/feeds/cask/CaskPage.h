#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Divive Zudirizad page of the bar.
namespace CaskPage {

PageInfo info();

// The secret that holds the WhiskyStats key.
QString keyName();
// The key now; empty without one.
QString key(const FeedContext &context);
// The home line: the collection's value in euros and its change over 30 days.
std::optional<Feed::HomeLine> homeLine(const QJsonObject &data);

} // namespace CaskPage
