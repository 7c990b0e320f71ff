#include "feeds/verse/VersePage.h"

#include "feeds/verse/VersePane.h"

#include "core/SymbolName.h"

namespace VersePage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("verse");
    page.title = QStringLiteral("Verse");
    page.apk = QStringLiteral("QuillmorVerse");
    page.description = QStringLiteral("A Bible verse for the day (World English Bible), one per day of the year.");
    page.symbol = u"book.closed"_symbol;
    page.pane = &VersePane::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.installed = false;
        return seed;
    };
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &) -> QJsonValue { return QJsonObject(); };
    return page;
}

} // namespace VersePage
