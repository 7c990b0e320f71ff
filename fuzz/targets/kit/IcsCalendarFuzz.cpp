// An iCalendar file chosen as a calendar: its calendars, then every occurrence of its
// events in a year's window, recurrences expanded as the calendar page asks for them.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "platform/IcsCalendarStore.h"

QUILLMOR_FUZZ_TARGET(icscalendar)
{
    IcsCalendarStore::clearCache();
    const IcsCalendarStore store({fuzz::scratchFile(QStringLiteral("calendar.ics"), bytes)});
    (void)store.calendars();
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    (void)store.occurrences(from, from.addYears(1), {});
}
