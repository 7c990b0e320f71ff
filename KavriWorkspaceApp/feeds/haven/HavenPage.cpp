#include "feeds/haven/HavenPage.h"

#include "core/SymbolName.h"

namespace HavenPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("haven");
    page.title = QStringLiteral("Haven");
    page.apk = QStringLiteral("QuillmorHaven");
    page.description = QStringLiteral("Ships at the ports and terminals you choose, live from AIS: what lies alongside and what is on its way in, with a rough arrival time. Tap a place for its approach.");
    page.symbol = u"ferry"_symbol;
    page.paneToCome = true;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("haven"), 6};
        return seed;
    };
    page.served = true;
    return page;
}

} // namespace HavenPage
