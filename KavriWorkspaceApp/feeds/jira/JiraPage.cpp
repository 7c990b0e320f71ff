/*
 * Describes the Jira Board page to the hub: its id, titles, symbol, settings pane, the two secrets
 * it needs and a factory that makes a JiraFeed per feed context, and reads its three stored
 * settings.
 */
#include "feeds/jira/JiraPage.h"

#include "feeds/jira/JiraSettings.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/jira/JiraFeed.h"

namespace JiraPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("jira");
    page.title = QStringLiteral("Jira Board");
    page.apk = QStringLiteral("QuillmorJira");
    page.description = QStringLiteral("A Jira board on the bar: each column with its number of cards and the top cards, yours highlighted.");
    page.symbol = u"rectangle.split.3x1"_symbol;
    page.pane = &JiraSettings::make;
    page.served = true;
    page.startRank = 4;
    page.homeTone = PageInfo::HomeTone::always;
    page.secrets = {JiraFeed::emailName, JiraFeed::tokenName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<JiraFeed>(context)); };
    return page;
}

// Defaults apply when a setting is absent: empty site, board 0 (which snapshot() and homeLine()
// count as no board), and all cards shown.
Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.site = context.setting(&AppSettings::jiraSite, QString());
    settings.board = context.setting(&AppSettings::jiraBoard, qint64(0));
    settings.onlyMine = context.setting(&AppSettings::jiraOnlyMine, false);
    return settings;
}

} // namespace JiraPage
