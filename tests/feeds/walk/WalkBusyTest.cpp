#include "feeds/CalendarSource.h"
#include "feeds/walk/WalkFeed.h"
#include "platform/IcsCalendarStore.h"
#include "support/IcsFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
namespace Ics = IcsFixtures;

QDateTime utc(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc());
}

QString spanText(const CalBusy &span)
{
    return span.start.toUTC().toString(QStringLiteral("dd HH:mm")) + QStringLiteral("-") + span.end.toUTC().toString(QStringLiteral("dd HH:mm"));
}
} // namespace

// Which calendar events count as busy for the walk: read from .ics files through the
// calendar source, as the feed reads them.
class WalkBusyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatCountsAsBusy()
    {
        const QTemporaryDir dir;
        // A CalDAV account named as the user's address: its attendee lines are the user's.
        const QString work = Ics::vdir(dir.path(), QStringLiteral("me@example.org"), QStringLiteral("w"), QStringLiteral("Work"));
        const QStringList declinedByMe{QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org")};
        const QStringList declinedByAnn{QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:ann@example.org"),
                                        QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org")};
        const QByteArray events =
            Ics::event("opaque", "Plain", ":20260314T080000Z", ":20260314T083000Z")
            + Ics::event("free", "Free", ":20260314T084000Z", ":20260314T085000Z", {QStringLiteral("TRANSP:TRANSPARENT")})
            + Ics::event("cancelled", "Off", ":20260314T090000Z", ":20260314T091000Z", {QStringLiteral("STATUS:CANCELLED")})
            + Ics::event("allday", "Holiday", ";VALUE=DATE:20260314", ";VALUE=DATE:20260315")
            + Ics::event("mine", "Declined", ":20260314T092000Z", ":20260314T093000Z", declinedByMe)
            + Ics::event("anns", "Ann declined", ":20260314T094000Z", ":20260314T095000Z", declinedByAnn)
            + Ics::event("tentative", "Maybe", ":20260314T100000Z", ":20260314T101000Z", {QStringLiteral("STATUS:TENTATIVE")})
            + Ics::event("twelve", "Long", ":20260314T000000Z", ":20260314T120000Z")
            + Ics::event("almost", "Nearly", ":20260314T000100Z", ":20260314T120000Z")
            + Ics::event("backwards", "Backwards", ":20260314T130000Z", ":20260314T125900Z")
            + Ics::event("weekly", "Standup", ":20260302T140000Z", ":20260302T141500Z", {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=SA,MO")});
        Fixture::write(work, QStringLiteral("a.ics"), Ics::calendar(events));
        IcsCalendarStore::clearCache();
        QStringList got;
        for (const CalBusy &span : CalendarSource::busySpans(CalendarSource::occurrences(utc(14, 0), utc(15, 0), {}, {dir.path()})))
            got.append(spanText(span));
        got.sort();
        QCOMPARE(got, (QStringList{"14 00:01-14 12:00", "14 08:00-14 08:30", "14 09:40-14 09:50", "14 10:00-14 10:10", "14 14:00-14 14:15"}));
    }

    void feedTakesTheContextsRead()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc()));
        QTemporaryDir folder;
        QStringList asked;
        FeedContext context;
        context.pageId = QStringLiteral("walk");
        context.busy = [&asked](QDateTime from, QDateTime to, QStringList ids) -> QCoro::Task<QList<CalBusy>> {
            asked.append(from.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + to.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + ids.join(','));
            co_return QList<CalBusy>{{QDateTime(QDate(2026, 3, 14), QTime(8, 30), QTimeZone::utc()), QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone::utc())}};
        };
        WalkFeed feed(context, WalkFeed::Seams{.folder = folder.path(), .zone = QTimeZone::utc(), .authorization = [] { return CalAuth::authorized; }});
        TestTask::finish(feed.refresh());
        QCOMPARE(asked, QStringList{"2026-03-14T07:00:00Z 2026-03-14T22:00:00Z "});
        QCOMPARE(feed.busy().size(), 1);
        QCOMPARE(feed.snapshot().value(QStringLiteral("meetingUntil")).toInteger(), QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch());
    }
};

QUILLMOR_TEST(WalkBusyTest)
#include "WalkBusyTest.moc"
