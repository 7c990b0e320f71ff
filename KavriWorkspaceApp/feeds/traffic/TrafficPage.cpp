#include "feeds/traffic/TrafficPage.h"

#include "feeds/traffic/TrafficSettings.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/traffic/TrafficFeed.h"

namespace TrafficPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("traffic");
    page.title = QStringLiteral("Traffic");
    page.apk = QStringLiteral("QuillmorTraffic");
    page.description = QStringLiteral("This computer's network traffic: the rate in and out, and which hosts, services and apps use the most, in the spirit of Sniffnet but without capturing packets.");
    page.symbol = u"arrow.up.arrow.down.circle"_symbol;
    page.pane = &TrafficSettings::make;
    page.served = true;
    page.startRank = 6;
    page.homeTone = PageInfo::HomeTone::always;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<TrafficFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.window = context.setting(&AppSettings::trafficWindow, qint64(10));
    return settings;
}

} // namespace TrafficPage
