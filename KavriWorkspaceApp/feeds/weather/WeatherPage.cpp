/*
 * Describes the Weather page for the catalogue: its id, title, description, symbol, settings pane
 * factory and seed picture. It also gives a feed factory that makes a WeatherFeed from each
 * FeedContext the hub hands it. The page is not served by this computer, and its configuration
 * section is an empty object.
 */
#include "feeds/weather/WeatherPage.h"

#include "feeds/weather/WeatherPane.h"

#include "core/SymbolName.h"
#include "feeds/weather/WeatherFeed.h"

namespace WeatherPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("weather");
    page.title = QStringLiteral("Weather");
    page.apk = QStringLiteral("QuillmorWeather");
    page.description = QStringLiteral("The weather now plus three days, for your location.");
    page.symbol = u"cloud.sun"_symbol;
    page.pane = &WeatherPane::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("weather"), 2};
        return seed;
    };
    // Not served, so BarPages::onBar() counts it among the companion pages that fetch their own
    // data.
    page.served = false;
    // BarPages starts feeds in ascending startRank, ties in catalogue order.
    page.startRank = 23;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<WeatherFeed>(context)); };
    // The input is ignored; the section is always an empty object.
    page.configSection = [](const PageInfo::ConfigInput &) -> QJsonValue { return QJsonObject(); };
    return page;
}

} // namespace WeatherPage
