#include "feeds/status/StatusPage.h"

#include "core/SymbolName.h"

namespace StatusPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("status");
    page.title = QStringLiteral("Cloud Status");
    page.apk = QStringLiteral("QuillmorStatus");
    page.description = QStringLiteral("Whether Microsoft 365, Azure, AWS, Google Cloud and Workspace, GitHub, Cloudflare, Slack and other services are up, from their official status pages. Tap a service for what is going on.");
    page.symbol = u"exclamationmark.icloud"_symbol;
    page.paneToCome = true;
    page.served = false;
    return page;
}

} // namespace StatusPage
