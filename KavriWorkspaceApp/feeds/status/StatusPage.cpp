#include "feeds/status/StatusPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/status/StatusSettings.h"
#include "foundation/CloudStatus.h"
#include <QJsonArray>

namespace StatusPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("status");
    page.title = QStringLiteral("Cloud Status");
    page.apk = QStringLiteral("QuillmorStatus");
    page.description = QStringLiteral("Whether Microsoft 365, Azure, AWS, Google Cloud and Workspace, GitHub, Cloudflare, Slack and other services are up, from their official status pages. Tap a service for what is going on.");
    page.symbol = u"exclamationmark.icloud"_symbol;
    page.pane = &StatusSettings::make;
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return QJsonObject{{QStringLiteral("services"), QJsonArray::fromStringList(CloudStatus::sanitize(input.settings.statusServices()))}};
    };
    return page;
}

} // namespace StatusPage
