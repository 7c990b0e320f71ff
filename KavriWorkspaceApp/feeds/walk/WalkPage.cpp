#include "feeds/walk/WalkPage.h"

#include "core/SymbolName.h"

namespace WalkPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("walk");
    page.title = QStringLiteral("Walk");
    page.apk = QStringLiteral("QuillmorWalk");
    page.description = QStringLiteral("When the dog's next walk is due, fitted around your meetings and the rain: the best free moment today, whether it is dry, and Going now and Back home buttons that keep track of the walks.");
    page.symbol = u"pawprint"_symbol;
    page.paneToCome = true;
    page.served = true;
    return page;
}

} // namespace WalkPage
