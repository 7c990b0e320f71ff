/*
 * Describes the Music page to the hub, with its pane and a factory for a MusicFeed per context.
 * Its action parser accepts only two pieces starting with "cmd", the same shape MusicFeed::act()
 * checks, and anything else parses to monostate.
 */
#include "feeds/music/MusicPage.h"

#include "feeds/music/MusicPane.h"

#include "core/SymbolName.h"
#include "feeds/music/MusicFeed.h"

namespace MusicPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("music");
    page.title = QStringLiteral("Music");
    page.apk = QStringLiteral("QuillmorMusic");
    page.description = QStringLiteral("What Music is playing: album art, title, play/pause, next and previous.");
    page.symbol = u"music.note"_symbol;
    page.pane = &MusicPane::make;
    page.served = true;
    page.startRank = 22;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<MusicFeed>(context)); };
    page.parseAction = [](const QStringList &pieces) -> PageInfo::ParsedAction {
        if (pieces.size() != 2 || pieces.at(0) != QLatin1String("cmd"))
            return std::monostate();
        return PageInfo::Action{pieces};
    };
    return page;
}

} // namespace MusicPage
