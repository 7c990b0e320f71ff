/*
 * Describes the GitHub Actions page to the bar: its settings pane, the token secret it needs and
 * how its feed is made. It also reads the page's two settings with the defaults ActionsFeed uses.
 */
#include "feeds/actions/ActionsPage.h"

#include "feeds/actions/ActionsSettings.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/actions/ActionsFeed.h"

namespace ActionsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("actions");
    page.title = QStringLiteral("GitHub Actions");
    page.apk = QStringLiteral("QuillmorActions");
    page.description = QStringLiteral("Your GitHub workflow runs from the last days, newest first: which passed, failed or are still running, on which branch and how long they took.");
    page.symbol = u"gearshape.2"_symbol;
    page.pane = &ActionsSettings::make;
    page.served = true;
    page.startRank = 3;
    page.homeTone = PageInfo::HomeTone::always;
    page.secrets = {ActionsFeed::tokenName};
    // Each call makes a new ActionsFeed for the given context and hands it back in a unique_ptr.
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<ActionsFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    // The defaults, 7 days and no forks, match ActionsFeed::days() and forks().
    settings.days = context.setting(&AppSettings::actionsDays, qint64(7));
    settings.forks = context.setting(&AppSettings::actionsForks, false);
    return settings;
}

} // namespace ActionsPage
