#include "feeds/claude/ClaudePage.h"

#include "feeds/claude/ClaudePane.h"

#include "core/AppSettings.h"
#include "core/SymbolName.h"
#include "feeds/claude/ClaudeFeed.h"
#include "feeds/claude/ClaudeLogReads.h"
#include "feeds/claude/ClaudeWatch.h"

namespace ClaudePage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("claude");
    page.title = QStringLiteral("Claude");
    page.apk = QStringLiteral("QuillmorClaude");
    page.description = QStringLiteral("Which terminal needs you: every Claude Code session of the last hour, the waiting ones pulsing orange, with the project name and what it last said.");
    page.symbol = u"sparkles"_symbol;
    page.pane = &ClaudePane::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("claude"), 1};
        return seed;
    };
    page.served = true;
    page.startRank = 21;
    page.onHome = true;
    page.homeCounts = true;
    // The terminal tool's path stays empty: the terminal has no Linux build.
    page.feed = [](const FeedContext &context) {
        return std::unique_ptr<Feed>(std::make_unique<ClaudeFeed>(context, std::make_shared<ClaudeLogReads>()));
    };
    page.watch = [](AppSettings *settings, CancelToken cancel) { return ClaudeWatch::run(settings, {}, std::move(cancel)); };
    return page;
}

} // namespace ClaudePage
