#include "feeds/books/BooksPage.h"

#include "core/SymbolName.h"
#include "core/AppSettings.h"
#include "feeds/books/BooksFeed.h"
#include "feeds/books/BooksSettings.h"

namespace BooksPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("books");
    page.title = QStringLiteral("Books");
    page.apk = QStringLiteral("QuillmorBooks");
    page.description = QStringLiteral("Your e-Boekhouden administration: the bank accounts, what debtors owe you and what you owe creditors, revenue per month against last year, and the profit so far this year.");
    page.symbol = u"book.closed"_symbol;
    page.pane = &BooksSettings::make;
    page.served = true;
    page.startRank = 10;
    page.homeTone = PageInfo::HomeTone::always;
    page.secrets = {BooksFeed::tokenName};
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<BooksFeed>(context)); };
    return page;
}

Settings settingsOf(const FeedContext &context)
{
    Settings settings;
    settings.hide = context.setting(&AppSettings::booksHide, false);
    return settings;
}

} // namespace BooksPage
