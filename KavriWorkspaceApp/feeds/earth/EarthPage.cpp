#include "feeds/earth/EarthPage.h"

#include "feeds/earth/EarthPane.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"

namespace EarthPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("earth");
    page.title = QStringLiteral("Earth");
    page.apk = QStringLiteral("QuillmorEarth");
    page.description = QStringLiteral("The whole planet, live: a turning globe and a world map with the aircraft in the air, the satellites overhead, the earthquakes of the last day and where it is night.");
    page.symbol = u"globe.europe.africa"_symbol;
    page.pane = &EarthPane::make;
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return QJsonObject{{QStringLiteral("minMag"), input.settings.earthMinMag()}, {QStringLiteral("center"), input.settings.earthCenter()}};
    };
    return page;
}

} // namespace EarthPage
