#include "feeds/actions/ActionsPage.h"

#include "core/SymbolName.h"

namespace ActionsPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("actions");
    page.title = QStringLiteral("GitHub Actions");
    page.apk = QStringLiteral("QuillmorActions");
    page.description = QStringLiteral("Your GitHub workflow runs from the last days, newest first: which passed, failed or are still running, on which branch and how long they took.");
    page.symbol = u"gearshape.2"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace ActionsPage
