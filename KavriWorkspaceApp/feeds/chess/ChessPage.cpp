#include "feeds/chess/ChessPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/chess/ChessFeed.h"
#include "feeds/chess/ChessSettings.h"

namespace ChessPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("chess");
    page.title = QStringLiteral("Chess");
    page.apk = QStringLiteral("QuillmorChess");
    page.description = QStringLiteral("Your Chess.com games and ratings: the board of each daily game with the last move, whose move it is and the time left, your recent results with accuracy, your rating per time control with its trend, and the puzzle of the day to solve on the bar.");
    page.symbol = u"checkerboard.rectangle"_symbol;
    page.pane = &ChessSettings::make;
    page.served = true;
    page.startRank = 7;
    page.homeTone = PageInfo::HomeTone::always;
    page.homeCounts = true;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<ChessFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.user = context.setting(&AppSettings::chessUser, QString());
    settings.showPuzzle = context.setting(&AppSettings::chessPuzzle, true);
    return settings;
}

} // namespace ChessPage
