#include "feeds/portfolio/PortfolioPage.h"

#include "feeds/portfolio/PortfolioSettings.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/portfolio/KrakenFeed.h"

namespace PortfolioPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("portfolio");
    page.title = QStringLiteral("Portfolio");
    page.apk = QStringLiteral("QuillmorPortfolio");
    page.description = QStringLiteral("Your Kraken account at a glance: what it is worth, how it moved over a day, week, month or year, and per coin its price, value and change, with the market's 24-hour high and low, VWAP, volume and spread.");
    page.symbol = u"chart.pie"_symbol;
    page.pane = &PortfolioSettings::make;
    page.served = true;
    page.startRank = 2;
    page.homeTone = PageInfo::HomeTone::always;
    page.secrets = {KrakenFeed::keyName, KrakenFeed::secretName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<KrakenFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.currency = context.setting(&AppSettings::portfolioCurrency, QStringLiteral("EUR"));
    settings.minValue = context.setting(&AppSettings::portfolioMinValue, 10.0);
    return settings;
}

} // namespace PortfolioPage
