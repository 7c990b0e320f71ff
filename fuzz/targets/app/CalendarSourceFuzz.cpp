// A calendar file as the cards, the meetings page and the walk page read it through the
// calendar source: the occurrences of a year with the user's own answer (the folder is an
// account address, so the attendees are matched against it), the busy spans they block,
// and the meetings the Teams page lists from them.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "feeds/CalendarSource.h"
#include "feeds/teams/TeamsFeed.h"
#include "platform/IcsCalendarStore.h"

#include <QDir>
#include <QFile>

QUILLMOR_FUZZ_TARGET(calendarsource)
{
    IcsCalendarStore::clearCache();
    const QString account = fuzz::emptyScratchFolder() + QStringLiteral("/me@example.com");
    if (!QDir().mkpath(account))
        return;
    QFile file(account + QStringLiteral("/work.ics"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.close();
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const QList<CalOccurrence> found = CalendarSource::occurrences(from, from.addYears(1), {}, {account});
    (void)CalendarSource::busySpans(found);
    (void)TeamsFeed::query(found, true, from.addDays(30));
}
