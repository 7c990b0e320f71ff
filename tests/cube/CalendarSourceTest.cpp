#include "feeds/CalendarSource.h"

#include "platform/IcsCalendarStore.h"
#include "support/IcsFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

namespace Ics = IcsFixtures;

void chooseLocations(const QStringList &paths)
{
    QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).setValue(CalendarSource::locationsKey, paths);
    IcsCalendarStore::clearCache();
}

QStringList calendarTitles(const QList<CalEvent> &events)
{
    QStringList list;
    for (const CalEvent &event : events)
        list << event.title;
    return list;
}

QList<CalEvent> upcomingOf(int limit, const QStringList &ids, int days)
{
    return TestTask::finish(CalendarSource::upcoming(limit, ids, days)).value.value_or(QList<CalEvent>{});
}

// The process's zone for a while (tests run in UTC).
class ScopedZone
{
public:
    explicit ScopedZone(const char *zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

QDateTime calendarUtc(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class CalendarSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        chooseLocations({});
        CalendarSource::setChooser({});
    }

    // Nothing chosen, nothing readable, or calendars; requestAccess adds what is picked.
    void accessStates()
    {
        const QTemporaryDir dir;
        QCOMPARE(CalendarSource::authorization(), CalAuth::notDetermined);
        chooseLocations({dir.filePath(QStringLiteral("gone"))});
        QCOMPARE(CalendarSource::authorization(), CalAuth::denied);
        QVERIFY(CalendarSource::calendars().isEmpty());
        QVERIFY(upcomingOf(3, {}, 1).isEmpty());

        chooseLocations({});
        std::optional<QString> pick;
        CalendarSource::setChooser([&pick](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return pick; });
        QCOMPARE(TestTask::finish(CalendarSource::requestAccess()).value, std::optional(false));
        pick = dir.filePath(QStringLiteral("gone"));
        QCOMPARE(TestTask::finish(CalendarSource::requestAccess()).value, std::optional(false));
        QCOMPARE(CalendarSource::authorization(), CalAuth::notDetermined);
        pick = dir.path();
        QCOMPARE(TestTask::finish(CalendarSource::requestAccess()).value, std::optional(true));
        QCOMPARE(CalendarSource::locations(), QStringList{dir.path()});
        QCOMPARE(CalendarSource::authorization(), CalAuth::authorized);
    }

    // By account, then title (case-sensitive); colours from the color files and COLOR.
    void calendarsOfTwoAccounts()
    {
        const QTemporaryDir dir;
        Ics::vdir(dir.path(), QStringLiteral("iCloud"), QStringLiteral("w"), QStringLiteral("Work"), QStringLiteral("#808080"));
        Ics::vdir(dir.path(), QStringLiteral("iCloud"), QStringLiteral("h"), QStringLiteral("Home"));
        Ics::vdir(dir.path(), QStringLiteral("iCloud"), QStringLiteral("b"), QStringLiteral("Birthdays"), QStringLiteral("#FF000080"));
        Ics::vdir(dir.path(), QStringLiteral("Exchange"), QStringLiteral("w"), QStringLiteral("Work"), QStringLiteral("nonsense"));
        const QTemporaryDir other;
        const QString single = Fixture::write(other.path(), QStringLiteral("files/team.ics"),
                                              Ics::calendar({}, {QStringLiteral("X-WR-CALNAME:Team"), QStringLiteral("COLOR:teal")}));
        chooseLocations({dir.path(), single});

        const QList<CalendarSource::CalInfo> list = CalendarSource::calendars();
        QStringList seen;
        for (const auto &info : list)
            seen << info.source + QLatin1Char('/') + info.title;
        QCOMPARE(seen, (QStringList{"Exchange/Work", "files/Team", "iCloud/Birthdays", "iCloud/Home", "iCloud/Work"}));
        QCOMPARE(list.at(0).rgb, CalendarSource::defaultRgb);
        const auto teal = list.at(1).rgb;
        QVERIFY2(teal[0] == 0.0 && qAbs(teal[1] - 128 / 255.0) < 1e-6 && qAbs(teal[2] - 128 / 255.0) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(teal[0]).arg(teal[1]).arg(teal[2])));
        QCOMPARE(list.at(2).rgb, (std::array<double, 3>{1.0, 0.0, 0.0}));
        QCOMPARE(list.at(3).rgb, CalendarSource::defaultRgb);
        const auto grey = list.at(4).rgb;
        QVERIFY(grey[0] == grey[1] && grey[1] == grey[2] && grey[0] > 0.5 && grey[0] < 0.51);
        QCOMPARE(list.at(4).id, QFileInfo(dir.filePath(QStringLiteral("iCloud/w"))).canonicalFilePath());
    }

    // One day is the next 24 hours; more end at local midnight, counted in calendar days.
    void windowAcrossDaylightSaving_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QDateTime>("end");
        // Summer time starts in Amsterdam on 29 March 2026 at 02:00.
        QTest::newRow("1: 24 hours") << 1 << calendarUtc(3, 29, 22, 30);
        QTest::newRow("0 as 1") << 0 << calendarUtc(3, 29, 22, 30);
        QTest::newRow("-1 as 1") << -1 << calendarUtc(3, 29, 22, 30);
        QTest::newRow("3: local midnight") << 3 << calendarUtc(3, 30, 22, 0);
    }
    void windowAcrossDaylightSaving()
    {
        QFETCH(int, days);
        QFETCH(QDateTime, end);
        const ScopedZone amsterdam("Europe/Amsterdam");
        const QDateTime now(QDate(2026, 3, 28), QTime(23, 30));  // local, 22:30 UTC
        QCOMPARE(now.toUTC(), calendarUtc(3, 28, 22, 30));
        QCOMPARE(CalendarSource::windowEnd(now, days).toUTC(), end);
    }

    // What one search gives at 09:26 on 14 March (UTC).
    void upcoming()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        const QString work = Ics::vdir(dir.path(), QStringLiteral("acct"), QStringLiteral("work"), QStringLiteral("Work"),
                                       QStringLiteral("#00ff00"));
        Fixture::write(work, QStringLiteral("a.ics"),
                       Ics::calendar(Ics::event("run", "Running", ":20260314T090000Z", ":20260314T100000Z")
                                     + Ics::event("past", "Over", ":20260314T080000Z", ":20260314T090000Z")
                                     + Ics::event("noon-a", "Noon A", ":20260314T120000Z", ":20260314T130000Z")
                                     + Ics::event("untitled", {}, ":20260314T140000Z", ":20260314T150000Z")
                                     + Ics::event("instant", "No end", ":20260314T160000Z")
                                     + Ics::event("allday", "Holiday", ";VALUE=DATE:20260314", ";VALUE=DATE:20260315")
                                     + Ics::event("ny", "New York", ";TZID=America/New_York:20260314T090000")
                                     + Ics::event("late", "Tomorrow late", ":20260315T120000Z")));
        Fixture::write(work, QStringLiteral("b.ics"), Ics::calendar(Ics::event("noon-b", "Noon B", ":20260314T120000Z")));
        chooseLocations({dir.path()});

        const QList<CalEvent> events = upcomingOf(10, {}, 1);
        QCOMPARE(calendarTitles(events), (QStringList{"Holiday", "Running", "Noon A", "Noon B", "New York", "(No title)", "No end"}));
        QVERIFY(events.at(0).isAllDay);
        QCOMPARE(events.at(0).start, QDate(2026, 3, 14).startOfDay());
        QCOMPARE(events.at(1).calendarColorRGBA, (std::array<double, 3>{0.0, 1.0, 0.0}));
        QCOMPARE(events.at(4).start.toUTC(), calendarUtc(3, 14, 13));  // summer time in New York since 8 March
        QCOMPARE(events.at(6).end, events.at(6).start);

        QVERIFY(upcomingOf(0, {}, 1).isEmpty());
        QCOMPARE(upcomingOf(2, {}, 1).size(), 2);
        const QString workId = QFileInfo(work).canonicalFilePath();
        QCOMPARE(upcomingOf(10, {workId}, 1).size(), 7);
        QVERIFY(upcomingOf(10, {dir.filePath(QStringLiteral("deleted"))}, 1).isEmpty());
        QCOMPARE(calendarTitles(upcomingOf(10, {}, 3)).last(), QStringLiteral("Tomorrow late"));
    }

    // How long an event lasts when its file says so in few words (RFC 5545 3.6.1 and 3.3.6):
    // an all-day start alone is one day; a timed start alone an instant; days of a
    // DURATION count on the wall clock of the event's own zone, hours exactly.
    void lengths_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QDateTime>("from"); // the window [from, from + 1 hour)
        QTest::addColumn<QDateTime>("end");  // invalid: not in the window
        // Summer time starts in Amsterdam on 29 March 2026 at 02:00 (UTC+1 to UTC+2).
        const QString amsterdamNoon = QStringLiteral(";TZID=Europe/Amsterdam:20260328T120000");
        QTest::newRow("all-day alone: its day") << ";VALUE=DATE:20260314" << QStringList() << calendarUtc(3, 14, 15)
                                                << calendarUtc(3, 15, 0);
        QTest::newRow("all-day alone: not the next day") << ";VALUE=DATE:20260314" << QStringList() << calendarUtc(3, 15, 0)
                                                         << QDateTime();
        QTest::newRow("all-day with two days") << ";VALUE=DATE:20260314" << QStringList{"DURATION:P2D"} << calendarUtc(3, 15, 15)
                                               << calendarUtc(3, 16, 0);
        QTest::newRow("timed alone: an instant") << ":20260314T100000Z" << QStringList() << calendarUtc(3, 14, 10, 30) << QDateTime();
        QTest::newRow("P1D across summer time: 23 hours") << amsterdamNoon << QStringList{"DURATION:P1D"} << calendarUtc(3, 29, 9, 30)
                                                          << calendarUtc(3, 29, 10);
        QTest::newRow("P1DT1H across summer time") << amsterdamNoon << QStringList{"DURATION:P1DT1H"} << calendarUtc(3, 29, 10, 30)
                                                   << calendarUtc(3, 29, 11);
        QTest::newRow("PT24H: exactly 24 hours") << amsterdamNoon << QStringList{"DURATION:PT24H"} << calendarUtc(3, 29, 10, 30)
                                                 << calendarUtc(3, 29, 11);
        QTest::newRow("P1W across summer time") << amsterdamNoon << QStringList{"DURATION:P1W"} << calendarUtc(4, 4, 9, 30)
                                                << calendarUtc(4, 4, 10);
    }
    void lengths()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, extra);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, end);
        const QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("cal.ics"), Ics::calendar(Ics::event("e", "Event", start, {}, extra)));
        IcsCalendarStore::clearCache();
        const IcsCalendarStore store({dir.filePath(QStringLiteral("cal.ics"))});
        const QList<IcsCalendarStore::Occurrence> found = store.occurrences(from, from.addSecs(3600), {});
        QCOMPARE(found.size(), end.isValid() ? 1 : 0);
        if (end.isValid())
            QCOMPARE(found.first().end.toUTC(), end);
    }

    // Of 50 events the 40 earliest, in start order.
    void limitKeepsTheEarliest()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        QByteArray body;
        for (int i = 49; i >= 0; --i)
            body += Ics::event(QStringLiteral("e%1").arg(i), QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')),
                               calendarUtc(3, 14, 10).addSecs(600 * i).toString(QStringLiteral(":yyyyMMdd'T'hhmmss'Z'")));
        Fixture::write(dir.path(), QStringLiteral("many.ics"), Ics::calendar(body));
        chooseLocations({dir.filePath(QStringLiteral("many.ics"))});
        const QList<CalEvent> events = upcomingOf(40, {}, 1);
        QCOMPARE(events.size(), 40);
        for (qsizetype i = 1; i < events.size(); ++i)
            QVERIFY(events.at(i - 1).start <= events.at(i).start);
        QCOMPARE(events.first().title, QStringLiteral("E00"));
        QCOMPARE(events.last().title, QStringLiteral("E39"));
    }

    // A weekly series without one date and with one moved; recurrences that would never end.
    void recurrence()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        const QByteArray series =
            Ics::event("weekly", "Standup", ":20260105T100000Z", ":20260105T103000Z",
                       {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"), QStringLiteral("EXDATE:20260323T100000Z")})
            + Ics::event("weekly", "Standup moved", ":20260331T110000Z", ":20260331T113000Z",
                         {QStringLiteral("RECURRENCE-ID:20260330T100000Z")})
            + Ics::event("flood", "Flood", ":20260314T100000Z", {}, {QStringLiteral("RRULE:FREQ=SECONDLY;COUNT=2000000000")})
            + Ics::event("broken-zone", "Nowhere", ";TZID=Nowhere/Bogus:20260314T110000");
        Fixture::write(dir.path(), QStringLiteral("cal.ics"), Ics::calendar(series));
        chooseLocations({dir.filePath(QStringLiteral("cal.ics"))});

        QElapsedTimer timer;
        timer.start();
        const QList<CalEvent> events = upcomingOf(5000, {}, 20);
        QVERIFY(timer.elapsed() < 5000);
        QStringList standups;
        int floods = 0;
        for (const CalEvent &e : events) {
            if (e.title.startsWith(u"Standup"))
                standups << e.title + QLatin1Char(' ') + e.start.toUTC().toString(Qt::ISODate);
            floods += e.title == u"Flood";
        }
        QCOMPARE(standups, (QStringList{"Standup 2026-03-16T10:00:00Z", "Standup moved 2026-03-31T11:00:00Z"}));
        QVERIFY(floods > 0 && floods <= IcsCalendarStore::maxOccurrencesPerEvent);
        // A zone nobody knows reads as local time.
        QVERIFY(calendarTitles(events).contains(QStringLiteral("Nowhere")));
    }

    // Broken and oversized input is skipped; the rest still reads.
    void hostileFiles()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        const QString cal = Ics::vdir(dir.path(), QStringLiteral("acct"), QStringLiteral("cal"), QStringLiteral("Cal"));
        Fixture::write(cal, QStringLiteral("good.ics"), Ics::calendar(Ics::event("good", "Good", ":20260314T120000Z")));
        QByteArray truncated = Ics::calendar(Ics::event("first", "First", ":20260314T130000Z") + Ics::event("cut", "Cut", ":20260314T140000Z"));
        truncated.truncate(truncated.indexOf("SUMMARY:Cut"));
        Fixture::write(cal, QStringLiteral("truncated.ics"), truncated);
        Fixture::write(cal, QStringLiteral("huge.ics"),
                       Ics::calendar(Ics::event("huge", "Huge", ":20260314T120000Z") + QByteArray(10 * 1024 * 1024, '\n')));
        Fixture::write(cal, QStringLiteral("garbage.ics"), QByteArray("\x00\xff BEGIN:VEVENT\r\nDTSTART:nonsense\r\n", 34));
        Fixture::write(cal, QStringLiteral("bad-event.ics"),
                       Ics::calendar(Ics::event("bad", "Bad", ":notadate") + Ics::event("fine", "Fine", ":20260314T150000Z")));
        chooseLocations({dir.path()});
        const QStringList got = calendarTitles(upcomingOf(20, {}, 1));
        // libical drops a calendar cut off before its end; the other files still count.
        QVERIFY2(got.contains(QStringLiteral("Good")) && got.contains(QStringLiteral("Fine")), qPrintable(got.join(u',')));
        QVERIFY(!got.contains(QStringLiteral("Huge")));
        QVERIFY(!got.contains(QStringLiteral("Bad")));
    }

    void crowdedFolderIsSkipped()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        const QString cal = Ics::vdir(dir.path(), QStringLiteral("acct"), QStringLiteral("crowd"), QStringLiteral("Crowd"));
        Fixture::write(cal, QStringLiteral("a.ics"), Ics::calendar(Ics::event("a", "A", ":20260314T120000Z")));
        for (int i = 0; i < IcsCalendarStore::maxFolderEntries; ++i)
            QFile(cal + QStringLiteral("/x%1").arg(i)).open(QIODevice::WriteOnly);
        chooseLocations({dir.path()});
        QVERIFY(CalendarSource::calendars().isEmpty());
    }

    // A changed file is read again; an unchanged one comes from the cache.
    void changedFilesAreReadAgain()
    {
        const FakeClock clock;
        const QTemporaryDir dir;
        const QString file = Fixture::write(dir.path(), QStringLiteral("c.ics"), Ics::calendar(Ics::event("x", "Before", ":20260314T120000Z")));
        chooseLocations({file});
        QCOMPARE(calendarTitles(upcomingOf(5, {}, 1)), QStringList{"Before"});
        Fixture::write(dir.path(), QStringLiteral("c.ics"), Ics::calendar(Ics::event("x", "After, longer", ":20260314T120000Z")));
        QCOMPARE(calendarTitles(upcomingOf(5, {}, 1)), QStringList{"After, longer"});
    }

    // Damaged files never crash the reading, and what comes out is sound.
    void damagedFilesGiveSoundEvents()
    {
        const QDateTime now = calendarUtc(3, 14, 9);
        const QTemporaryDir dir;
        const QByteArray good = Ics::calendar(
            Ics::event("w", "Weekly", ";TZID=Europe/Berlin:20260105T100000", ";TZID=Europe/Berlin:20260105T110000",
                       {QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20270101T000000Z"), QStringLiteral("EXDATE:20260316T090000Z")})
            + Ics::event("d", "Day", ";VALUE=DATE:20260314", ";VALUE=DATE:20260316")
            + Ics::event("r", "Dates", ":20260314T120000Z", ":20260314T130000Z", {QStringLiteral("RDATE:20260315T120000Z,20260316T120000Z")}));
        const QString path = dir.filePath(QStringLiteral("f.ics"));
        for (quint32 seed = 1; seed <= 300; ++seed) {
            QRandomGenerator random(seed);
            QByteArray text = good;
            for (int e = 1 + int(random.bounded(5)); e > 0; --e) {
                const qsizetype at = random.bounded(qint64(text.size()));
                if (random.bounded(2))
                    text[at] = ":;=,TZ0123456789\r\nBEGINEND"[random.bounded(25)];
                else
                    text.remove(at, 1 + random.bounded(8));
            }
            Fixture::write(dir.path(), QStringLiteral("f.ics"), text);
            const QList<CalEvent> events = CalendarSource::query(100, {}, 7, {path}, now);
            for (const CalEvent &event : events) {
                QVERIFY(!event.title.isEmpty());
                QVERIFY(event.start.isValid() && event.end >= event.start);
            }
        }
    }

    // What an occurrence carries of its event: status, free/busy, texts (unescaped),
    // attendees, the calendar; the user's answer is that of the attendee whose address is a
    // calendar's account (any calendar's, ignoring case), the first such one deciding.
    void occurrenceFields()
    {
        const QTemporaryDir dir;
        const QString work = Ics::vdir(dir.path(), QStringLiteral("Me@Example.org"), QStringLiteral("w"), QStringLiteral("Work"),
                                       QStringLiteral("#00ff00"));
        const QString home = Ics::vdir(dir.path(), QStringLiteral("personal"), QStringLiteral("h"), QStringLiteral("Home"));
        Fixture::write(work, QStringLiteral("a.ics"),
                       Ics::calendar(Ics::event("full", "Sync", ":20260314T100000Z", ":20260314T110000Z",
                                                {QStringLiteral("STATUS:cancelled"), QStringLiteral("TRANSP:TRANSPARENT"),
                                                 QStringLiteral("URL:https://teams.microsoft.com/l/meetup-join/x"),
                                                 QStringLiteral("LOCATION:Room 1\\, floor 2"),
                                                 QStringLiteral("DESCRIPTION:Join:\\nhttps://zoom.us/j/1"),
                                                 QStringLiteral("ATTENDEE;CN=Ann:mailto:ann@example.org"),
                                                 QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:MAILTO:me@EXAMPLE.org"),
                                                 QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org")})
                                     + Ics::event("bare", {}, ":20260314T120000Z", ":20260314T130000Z")));
        // In another account's calendar: the work address still is the user's.
        Fixture::write(home, QStringLiteral("b.ics"),
                       Ics::calendar(Ics::event("other", "Dinner", ":20260314T090000Z", ":20260314T093000Z",
                                                {QStringLiteral("ATTENDEE;PARTSTAT=TENTATIVE:mailto:me@example.org"),
                                                 QStringLiteral("ATTENDEE;PARTSTAT=X-MAYBE:mailto:personal")})));
        IcsCalendarStore::clearCache();
        const QList<CalOccurrence> found =
            CalendarSource::occurrences(calendarUtc(3, 14, 0), calendarUtc(3, 15, 0), {}, {dir.path()});
        QCOMPARE(found.size(), 3);
        const CalOccurrence &dinner = found.at(0);
        QCOMPARE(dinner.calendarTitle, QStringLiteral("Home"));
        QCOMPARE(dinner.ownStatus, QStringLiteral("TENTATIVE"));
        QCOMPARE(dinner.attendees.last(), (CalAttendee{QStringLiteral("personal"), QStringLiteral("X-MAYBE")}));
        QVERIFY(!dinner.rgb);

        const CalOccurrence &sync = found.at(1);
        QCOMPARE(sync.uid, QStringLiteral("full"));
        QCOMPARE(sync.start, calendarUtc(3, 14, 10));
        QCOMPARE(sync.end, calendarUtc(3, 14, 11));
        QVERIFY(sync.isCancelled() && sync.isFree() && sync.isDeclined());
        QCOMPARE(sync.summary, QStringLiteral("Sync"));
        QCOMPARE(sync.url, QStringLiteral("https://teams.microsoft.com/l/meetup-join/x"));
        QCOMPARE(sync.location, QStringLiteral("Room 1, floor 2"));
        QCOMPARE(sync.description, QStringLiteral("Join:\nhttps://zoom.us/j/1"));
        QCOMPARE(sync.attendees.size(), 3);
        QCOMPARE(sync.attendees.first(), (CalAttendee{QStringLiteral("ann@example.org"), QStringLiteral("NEEDS-ACTION")}));
        QCOMPARE(sync.calendarTitle, QStringLiteral("Work"));
        QCOMPARE(sync.calendarId, QFileInfo(work).canonicalFilePath());
        QCOMPARE(sync.rgb, (std::optional<IcsCalendarStore::Rgb>{{0.0, 1.0, 0.0}}));

        const CalOccurrence &bare = found.at(2);
        QVERIFY(!bare.isCancelled() && !bare.isFree() && !bare.isDeclined());
        QCOMPARE(bare.transparency, QStringLiteral("OPAQUE"));
        QVERIFY(bare.summary.isEmpty() && bare.attendees.isEmpty() && bare.ownStatus.isEmpty());

        // Only the chosen calendars; none of them left reads as nothing, not as all.
        QCOMPARE(CalendarSource::occurrences(calendarUtc(3, 14, 0), calendarUtc(3, 15, 0), {QFileInfo(home).canonicalFilePath()},
                                             {dir.path()})
                     .size(),
                 1);
        QVERIFY(CalendarSource::occurrences(calendarUtc(3, 14, 0), calendarUtc(3, 15, 0), {dir.filePath(QStringLiteral("gone"))},
                                            {dir.path()})
                    .isEmpty());
        // Without access, nothing.
        QVERIFY(CalendarSource::occurrences(calendarUtc(3, 14, 0), calendarUtc(3, 15, 0), {}).isEmpty());
    }

    // A series gives each occurrence its own times with the series' fields; a moved
    // occurrence carries its own (here: cancelled), the series' others do not.
    void occurrencesOfASeries()
    {
        const QTemporaryDir dir;
        const QByteArray series =
            Ics::event("weekly", "Standup", ":20260302T100000Z", ":20260302T103000Z",
                       {QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"), QStringLiteral("EXDATE:20260309T100000Z"),
                        QStringLiteral("LOCATION:https://meet.google.com/abc-defg-hij")})
            + Ics::event("weekly", "Standup", ":20260317T110000Z", ":20260317T113000Z",
                         {QStringLiteral("RECURRENCE-ID:20260316T100000Z"), QStringLiteral("STATUS:CANCELLED")})
            + Ics::event("flood", "Flood", ":20260314T100000Z", {}, {QStringLiteral("RRULE:FREQ=SECONDLY;COUNT=2000000000")});
        Fixture::write(dir.path(), QStringLiteral("cal.ics"), Ics::calendar(series));
        IcsCalendarStore::clearCache();
        const QList<CalOccurrence> found =
            CalendarSource::occurrences(calendarUtc(3, 1, 0), calendarUtc(3, 25, 0), {}, {dir.filePath(QStringLiteral("cal.ics"))});
        QStringList standups;
        int floods = 0;
        for (const CalOccurrence &o : found) {
            if (o.summary == u"Standup")
                standups << o.start.toUTC().toString(Qt::ISODate) + (o.isCancelled() ? " cancelled" : " ") + o.location;
            floods += o.summary == u"Flood";
        }
        QCOMPARE(standups, (QStringList{"2026-03-02T10:00:00Z https://meet.google.com/abc-defg-hij",
                                        "2026-03-17T11:00:00Z cancelled", "2026-03-23T10:00:00Z https://meet.google.com/abc-defg-hij"}));
        QVERIFY(floods > 0 && floods <= IcsCalendarStore::maxOccurrencesPerEvent);
        for (qsizetype i = 1; i < found.size(); ++i)
            QVERIFY(found.at(i - 1).start <= found.at(i).start);
    }

    void accountAddresses_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("address");
        QTest::newRow("address") << "me@example.org" << true;
        QTest::newRow("plain folder") << "calendars" << false;
        QTest::newRow("two at signs") << "a@b@c" << false;
        QTest::newRow("nothing before") << "@example.org" << false;
        QTest::newRow("nothing after") << "me@" << false;
        QTest::newRow("blank inside") << "me @example.org" << false;
    }
    void accountAddresses()
    {
        QFETCH(QString, source);
        QFETCH(bool, address);
        QCOMPARE(CalendarSource::isAccountAddress(source), address);
    }
};

QUILLMOR_TEST(CalendarSourceTest)
#include "CalendarSourceTest.moc"
