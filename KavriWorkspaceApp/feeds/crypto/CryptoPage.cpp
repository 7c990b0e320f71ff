#include "feeds/crypto/CryptoPage.h"

#include "feeds/crypto/CryptoPane.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include <QJsonArray>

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
    page.configSection = [](const PageInfo::ConfigInput &input) -> QJsonValue {
        return QJsonObject{{QStringLiteral("coins"), QJsonArray::fromStringList(input.settings.cryptoCoinsConfigured())},
                           {QStringLiteral("currency"), input.settings.cryptoCurrency().toLower()}};
    };
    return page;
}

} // namespace CryptoPage
