#include "feeds/traffic/TrafficPage.h"

#include "core/SymbolName.h"

namespace TrafficPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("traffic");
    page.title = QStringLiteral("Traffic");
    page.apk = QStringLiteral("QuillmorTraffic");
    page.description = QStringLiteral("This computer's network traffic: the rate in and out, and which hosts, services and apps use the most, in the spirit of Sniffnet but without capturing packets.");
    page.symbol = u"arrow.up.arrow.down.circle"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace TrafficPage
