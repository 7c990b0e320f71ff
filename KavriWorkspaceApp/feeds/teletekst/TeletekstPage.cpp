#include "feeds/teletekst/TeletekstPage.h"

#include "core/SymbolName.h"
#include "feeds/teletekst/TeletekstPages.h"
#include "feeds/teletekst/TeletekstSettings.h"

namespace TeletekstPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("teletekst");
    page.title = QStringLiteral("Teletekst");
    page.apk = QStringLiteral("QuillmorTeletekst");
    page.description = QStringLiteral("NOS Teletekst as it looks on television: the news index and its stories, sport and the weather map, in the teletext colours and blocks, two columns at a time, turning by itself.");
    page.symbol = u"tv"_symbol;
    page.pane = &TeletekstSettings::make;
    page.seed = [] {
        PageInfo::Seed seed;
        seed.installed = false;
        seed.picture = PageInfo::Seed::Picture{QStringLiteral("teletekst"), 7};
        return seed;
    };
    page.served = false;
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return TeletekstPages::configSection(input.folder + QStringLiteral("/teletekst.json"));
    };
    return page;
}

} // namespace TeletekstPage
