#include "feeds/schiphol/SchipholPage.h"

#include "core/SymbolName.h"

namespace SchipholPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("schiphol");
    page.title = QStringLiteral("Schiphol");
    page.apk = QStringLiteral("QuillmorSchiphol");
    page.description = QStringLiteral("Amsterdam Schiphol: which runways are in use for landing and take-off, the aircraft on and around them, the last 15 minutes' movements, and with a Schiphol API key the next arrivals and departures.");
    page.symbol = u"airplane.departure"_symbol;
    page.paneToCome = true;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("schiphol"), 5};
        return seed;
    };
    page.served = true;
    return page;
}

} // namespace SchipholPage
