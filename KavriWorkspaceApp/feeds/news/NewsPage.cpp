/*
 * Describes the Headlines page to the hub; its config section carries only the saved source id,
 * read from settings each time the configuration is built.
 */
#include "feeds/news/NewsPage.h"

#include "feeds/news/NewsPane.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"

namespace NewsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("news");
    page.title = QStringLiteral("Headlines");
    page.apk = QStringLiteral("QuillmorNews");
    page.description = QStringLiteral("Headlines from the source you pick, four at a time, rotating.");
    page.symbol = u"newspaper"_symbol;
    page.pane = &NewsPane::make;
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return QJsonObject{{QStringLiteral("source"), input.settings.newsSource()}};
    };
    return page;
}

} // namespace NewsPage
