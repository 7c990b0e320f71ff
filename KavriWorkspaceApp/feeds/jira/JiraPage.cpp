#include "feeds/jira/JiraPage.h"

#include "core/SymbolName.h"

namespace JiraPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("jira");
    page.title = QStringLiteral("Jira Board");
    page.apk = QStringLiteral("QuillmorJira");
    page.description = QStringLiteral("A Jira board on the bar: each column with its number of cards and the top cards, yours highlighted.");
    page.symbol = u"rectangle.split.3x1"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace JiraPage
