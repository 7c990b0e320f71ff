#include "feeds/tide/TidePage.h"

#include "core/SymbolName.h"
#include "feeds/tide/TideSettings.h"
#include "feeds/tide/TideStations.h"

namespace TidePage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("tide");
    page.title = QStringLiteral("Tide");
    page.apk = QStringLiteral("QuillmorTide");
    page.description = QStringLiteral("Water levels at the Rijkswaterstaat gauges you choose: the level now in cm NAP and which way it goes, today's curve against the predicted tide, the next high and low water, and a small almanac with sun and moon.");
    page.symbol = u"water.waves"_symbol;
    page.pane = &TideSettings::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.version = QStringLiteral("2.2");
        return seed;
    };
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return TideStations::configSection(input.folder + QStringLiteral("/tide.json"));
    };
    return page;
}

} // namespace TidePage
