#include "feeds/weather/WeatherPage.h"

#include "feeds/weather/WeatherPane.h"

#include "core/SymbolName.h"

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
    page.served = false;
    return page;
}

} // namespace WeatherPage
