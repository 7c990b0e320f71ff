#include "feeds/music/MusicPage.h"

#include "feeds/music/MusicPane.h"

#include "core/SymbolName.h"

namespace MusicPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("music");
    page.title = QStringLiteral("Music");
    page.apk = QStringLiteral("QuillmorMusic");
    page.description = QStringLiteral("What Music is playing: album art, title, play/pause, next and previous.");
    page.symbol = u"music.note"_symbol;
    page.pane = &MusicPane::make;
    page.served = true;
    return page;
}

} // namespace MusicPage
