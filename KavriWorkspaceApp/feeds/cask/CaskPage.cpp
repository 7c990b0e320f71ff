#include "feeds/cask/CaskPage.h"

#include "core/SymbolName.h"

namespace CaskPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("cask");
    page.title = QStringLiteral("Divive Zudirizad");
    page.apk = QStringLiteral("QuillmorCask");
    page.description = QStringLiteral("Your whisky collection at auction prices (Whiskystats): what it is worth, against what you paid and a month ago, with each bottle's trend. Tap a bottle for its auctions.");
    page.symbol = u"chart.line.uptrend.xyaxis"_symbol;
    page.paneToCome = true;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("whisky-portfolio"), 4};
        return seed;
    };
    page.served = true;
    return page;
}

} // namespace CaskPage
