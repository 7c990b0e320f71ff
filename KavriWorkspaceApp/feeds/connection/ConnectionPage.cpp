#include "feeds/connection/ConnectionPage.h"

#include "feeds/connection/ConnectionSettings.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/connection/ConnectionFeed.h"

namespace ConnectionPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("connection");
    page.title = QStringLiteral("Connection");
    page.apk = QStringLiteral("QuillmorConnection");
    page.description = QStringLiteral("How your connection is doing, hop by hop from this computer over Wi-Fi and the router to your provider, the internet and the services you use, with a weather-style verdict on where a problem is. Reads an ASUS router (ZenWiFi) too.");
    page.symbol = u"cloud.sun"_symbol;
    page.pane = &ConnectionSettings::make;
    page.served = true;
    page.startRank = 5;
    page.homeTone = PageInfo::HomeTone::always;
    page.secrets = {ConnectionFeed::userName, ConnectionFeed::passwordName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<ConnectionFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.address = context.setting(&AppSettings::routerAddress, QString());
    settings.https = context.setting(&AppSettings::routerHTTPS, false);
    return settings;
}

} // namespace ConnectionPage
