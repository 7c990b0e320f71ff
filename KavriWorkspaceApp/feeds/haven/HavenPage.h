#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Haven page of the bar.
namespace HavenPage {

PageInfo info();

// The secret that holds the AIS stream key.
QString keyName();
// The key now; empty without one.
QString key(const FeedContext &context);
// The home line: the ships arriving, else those alongside, while the stream is connected.
std::optional<Feed::HomeLine> homeLine(const QJsonObject &data);

} // namespace HavenPage
