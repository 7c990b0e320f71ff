#include "feeds/seo/SeoPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/seo/SeoSettings.h"
#include "feeds/seo/SiteFeed.h"

namespace SeoPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("seo");
    page.title = QStringLiteral("SEO");
    page.apk = QStringLiteral("QuillmorSEO");
    page.description = QStringLiteral("Your website's health and search traffic: Google's Lighthouse scores and Core Web Vitals, a check of the page itself, and from Search Console the clicks, impressions, position and top search terms.");
    page.symbol = u"chart.line.uptrend.xyaxis"_symbol;
    page.pane = &SeoSettings::make;
    page.served = true;
    page.startRank = 12;
    page.homeTone = PageInfo::HomeTone::never;
    page.secrets = {SiteFeed::clientIdName, SiteFeed::clientSecretName, SiteFeed::pageSpeedKeyName, SiteFeed::tokensName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<SiteFeed>(context)); };
    return page;
}

QString url(const FeedContext &context)
{
    return context.setting(&AppSettings::seoURL, QString());
}

} // namespace SeoPage
