#include "feeds/strava/StravaPage.h"

#include "core/SymbolName.h"
#include "feeds/PageJson.h"
#include "feeds/strava/StravaFeed.h"
#include "feeds/strava/StravaSettings.h"

namespace StravaPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("strava");
    page.title = QStringLiteral("Training");
    page.apk = QStringLiteral("QuillmorTraining");
    page.description = QStringLiteral("Your own Strava activities: the latest with its route, this week against last week per sport, and the year so far. Powered by Strava.");
    page.symbol = u"figure.run"_symbol;
    page.pane = &StravaSettings::make;
    page.secrets = {StravaFeed::clientIDName, StravaFeed::clientSecretName, StravaFeed::tokensName};
    // The feed reads the page rule, the settings' units and clock, and opens the browser
    // through its context; its secrets go straight to the store, so token sets are written
    // at once.
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<StravaFeed>(context)); };
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("training"), 3};
        return seed;
    };
    page.served = true;
    page.startRank = 13;
    page.homeLine = &homeLine;
    return page;
}

std::optional<Feed::HomeLine> homeLine(const QJsonObject &data)
{
    const std::optional<QList<QJsonObject>> weeks = PageJson::dictionaries(data.value(QLatin1String("weeks")));
    if (!weeks)
        return std::nullopt;
    if (!weeks->isEmpty()) {
        const QJsonValue dist = weeks->first().value(QLatin1String("this")).toObject().value(QLatin1String("dist"));
        if (dist.isString() && !dist.toString().isEmpty())
            return Feed::HomeLine{dist.toString() + QStringLiteral(" this week"), std::nullopt, std::nullopt, {}};
    }
    if (PageJson::isTrue(data, QStringLiteral("connected")))
        return Feed::HomeLine{QStringLiteral("Nothing this week"), std::nullopt, std::nullopt, {}};
    return std::nullopt;
}

} // namespace StravaPage
