#include "feeds/calendar/CalendarPage.h"

#include "feeds/calendar/CalendarPane.h"

#include "core/SymbolName.h"
#include "feeds/calendar/CalendarFeed.h"

namespace CalendarPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("calendar");
    page.title = QStringLiteral("Calendar");
    page.apk = QStringLiteral("QuillmorCalendar");
    page.description = QStringLiteral("Today and the next two days from the calendars you pick.");
    page.symbol = u"calendar"_symbol;
    page.pane = &CalendarPane::make;
    page.served = true;
    page.startRank = 24;
    page.onHome = true;
    page.feed = [](const FeedContext &context) { return std::unique_ptr<Feed>(std::make_unique<CalendarFeed>(context)); };
    return page;
}

} // namespace CalendarPage
