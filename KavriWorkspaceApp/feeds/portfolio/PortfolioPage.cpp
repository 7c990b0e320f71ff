#include "feeds/portfolio/PortfolioPage.h"

#include "core/SymbolName.h"

namespace PortfolioPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("portfolio");
    page.title = QStringLiteral("Portfolio");
    page.apk = QStringLiteral("QuillmorPortfolio");
    page.description = QStringLiteral("Your Kraken account at a glance: what it is worth, how it moved over a day, week, month or year, and per coin its price, value and change, with the market's 24-hour high and low, VWAP, volume and spread.");
    page.symbol = u"chart.pie"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace PortfolioPage
