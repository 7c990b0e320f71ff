#include "feeds/strava/StravaPage.h"

#include "core/SymbolName.h"

namespace StravaPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("strava");
    page.title = QStringLiteral("Training");
    page.apk = QStringLiteral("QuillmorTraining");
    page.description = QStringLiteral("Your own Strava activities: the latest with its route, this week against last week per sport, and the year so far. Powered by Strava.");
    page.symbol = u"figure.run"_symbol;
    page.paneToCome = true;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("training"), 3};
        return seed;
    };
    page.served = true;
    return page;
}

} // namespace StravaPage
