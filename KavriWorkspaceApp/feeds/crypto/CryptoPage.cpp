#include "feeds/crypto/CryptoPage.h"

#include "feeds/crypto/CryptoPane.h"

#include "core/SymbolName.h"

namespace CryptoPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("crypto");
    page.title = QStringLiteral("Crypto");
    page.apk = QStringLiteral("QuillmorCrypto");
    page.description = QStringLiteral("Your coins with today's chart — the same coins as the cube's Crypto cards.");
    page.symbol = u"bitcoinsign.circle"_symbol;
    page.pane = &CryptoPane::make;
    page.served = false;
    return page;
}

} // namespace CryptoPage
