#include "feeds/climate/ClimatePage.h"

#include "core/SymbolName.h"
#include "feeds/climate/Climate.h"
#include "feeds/climate/ClimateFeed.h"
#include "feeds/climate/ClimateSettings.h"

namespace ClimatePage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("climate");
    page.title = QStringLiteral("Climate");
    page.apk = QStringLiteral("QuillmorClimate");
    page.description = QStringLiteral("Your heating and your Netatmo weather station: the temperature, humidity and CO₂ inside, the weather outside, what tado is doing, and taps to heat the house to 19–22 °C for a while or until the schedule takes over.");
    page.symbol = u"thermometer.sun"_symbol;
    page.pane = &ClimateSettings::make;
    page.secrets = {ClimateFeed::tadoTokensName, ClimateFeed::netatmoTokensName, ClimateFeed::netatmoClientIDName,
                    ClimateFeed::netatmoClientSecretName};
    // The feed reads only the page rule; its secrets go straight to the store, so token sets
    // are written at once.
    page.feed = [](const FeedContext &context) {
        FeedContext own;
        own.pageId = context.pageId;
        own.pageWanted = context.pageWanted;
        return std::unique_ptr<Feed>(std::make_unique<ClimateFeed>(own));
    };
    page.served = true;
    page.startRank = 11;
    page.homeTone = PageInfo::HomeTone::always;
    page.parseAction = &parseAction;
    return page;
}

PageInfo::ParsedAction parseAction(const QStringList &pieces)
{
    if (pieces.size() == 3 && pieces.at(0) == QLatin1String("heat") && Climate::heatRequest(pieces.at(1), pieces.at(2)))
        return PageInfo::Action{pieces};
    if (pieces == QStringList{QStringLiteral("schedule")})
        return PageInfo::Action{pieces};
    return MonitorServer::Response{QStringLiteral("400 Bad Request"), QStringLiteral("text/plain"), QByteArray("not a heating request")};
}

} // namespace ClimatePage
