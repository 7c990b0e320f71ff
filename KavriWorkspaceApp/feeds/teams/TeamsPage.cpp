#include "feeds/teams/TeamsPage.h"

#include "core/SymbolName.h"

namespace TeamsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("teams");
    page.title = QStringLiteral("Teams");
    page.apk = QStringLiteral("QuillmorTeams");
    page.description = QStringLiteral("Your next meetings with a countdown and a Join button, and speed-dial buttons for the people you call most. Joining and calling happen in Teams on this computer.");
    page.symbol = u"video.bubble"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace TeamsPage
