#include "feeds/flights/FlightsPage.h"

#include "feeds/flights/FlightsPane.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"

namespace FlightsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("flights");
    page.title = QStringLiteral("Flights");
    page.apk = QStringLiteral("QuillmorFlights");
    page.description = QStringLiteral("Aircraft overhead on a small radar, with flight number, airline, route, altitude and speed (from an open ADS-B aircraft service and an aircraft route service; neither needs a key).");
    page.symbol = u"airplane"_symbol;
    page.pane = &FlightsPane::make;
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return QJsonObject{{QStringLiteral("radiusKm"), qMax<qint64>(1, input.settings.flightsRadiusKm())}};
    };
    return page;
}

} // namespace FlightsPage
