#include "feeds/walk/WalkPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/walk/WalkFeed.h"
#include "feeds/walk/WalkSettings.h"

namespace WalkPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("walk");
    page.title = QStringLiteral("Walk");
    page.apk = QStringLiteral("QuillmorWalk");
    page.description = QStringLiteral("When the dog's next walk is due, fitted around your meetings and the rain: the best free moment today, whether it is dry, and Going now and Back home buttons that keep track of the walks.");
    page.symbol = u"pawprint"_symbol;
    page.pane = &WalkSettings::make;
    page.served = true;
    page.startRank = 9;
    page.homeTone = PageInfo::HomeTone::always;
    page.homeCounts = true;
    page.parseAction = &parseAction;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<WalkFeed>(context)); };
    return page;
}

Config configOf(const AppSettings *settings)
{
    Config config;
    if (!settings)
        return config;
    config.dog = settings->walkDog();
    config.interval = settings->walkHours() * 3600;
    config.length = double(settings->walkMinutes()) * 60;
    config.from = settings->walkFrom();
    config.to = settings->walkTo();
    config.weather = settings->walkWeather();
    config.calendars = settings->walkCalendars();
    config.metric = settings->units() != AppSettings::Units::imperial;
    return config;
}

Config configOf(const FeedContext &context)
{
    return configOf(context.settings ? context.settings() : nullptr);
}

PageInfo::ParsedAction parseAction(const QStringList &pieces)
{
    static const QStringList verbs{QStringLiteral("start"), QStringLiteral("back"), QStringLiteral("done"), QStringLiteral("undo")};
    if (pieces.size() != 1 || !verbs.contains(pieces.at(0)))
        return MonitorServer::Response{QStringLiteral("400 Bad Request"), QStringLiteral("text/plain"), QByteArray("not a Walk request")};
    return PageInfo::Action{pieces};
}

} // namespace WalkPage
