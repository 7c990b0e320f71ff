#include "feeds/climate/ClimatePage.h"

#include "core/SymbolName.h"

namespace ClimatePage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("climate");
    page.title = QStringLiteral("Climate");
    page.apk = QStringLiteral("QuillmorClimate");
    page.description = QStringLiteral("Your heating and your Netatmo weather station: the temperature, humidity and CO₂ inside, the weather outside, what tado is doing, and taps to heat the house to 19–22 °C for a while or until the schedule takes over.");
    page.symbol = u"thermometer.sun"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace ClimatePage
