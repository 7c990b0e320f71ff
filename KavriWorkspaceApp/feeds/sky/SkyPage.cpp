#include "feeds/sky/SkyPage.h"

#include "feeds/sky/SkyPane.h"

#include "core/SymbolName.h"

namespace SkyPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("sky");
    page.title = QStringLiteral("Sun & Moon");
    page.apk = QStringLiteral("QuillmorSky");
    page.description = QStringLiteral("Today's sun arc with rise, set, noon, golden hour and twilight, and the moon in its phase with rise, set and the next full and new moon.");
    page.symbol = u"moon.stars"_symbol;
    page.pane = &SkyPane::make;
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &) -> QJsonValue { return QJsonObject(); };
    return page;
}

} // namespace SkyPage
