#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Calendars kept as iCalendar files: a vdir folder of .ics files (as vdirsyncer keeps them,
// with "displayname" and "color" files beside them), a folder of such folders, or one .ics
// file (named by X-WR-CALNAME, coloured by COLOR). Read with libical; nothing is written.
//
// Files are parsed once and kept while their path, size and modification time stay, so
// asking again is cheap. Hostile input is skipped with a warning, never fatal: files over
// maxFileBytes, folders over maxFolderEntries, events that do not parse. Any thread; the
// parsing and the expansion share one lock.
class IcsCalendarStore
{
public:
    static constexpr qint64 maxFileBytes = 10 * 1024 * 1024;
    static constexpr qsizetype maxFolderEntries = 20000;
    static constexpr int maxOccurrencesPerEvent = 1000;

    using Rgb = std::array<double, 3>;

    struct Calendar {
        QString id;      // the canonical path of the folder or file
        QString title;   // displayname, X-WR-CALNAME, else the folder's or file's name
        QString source;  // the name of the folder that holds it (the account)
        std::optional<Rgb> rgb;
        friend bool operator==(const Calendar &, const Calendar &) = default;
    };

    // One occurrence of an event in a window.
    struct Occurrence {
        QString calendarId;
        QString title;  // empty when the event has none
        QDateTime start;
        QDateTime end;  // without an end: a day after an all-day start, else the start
        bool isAllDay = false;
        std::optional<Rgb> rgb;  // the calendar's colour
        QString uid;
        QString component;  // the event's VEVENT as iCalendar text
    };

    // `locations`: chosen folders and files, in the user's order.
    explicit IcsCalendarStore(QStringList locations);

    // The calendars found at the locations, in location order (folders by name).
    QList<Calendar> calendars() const;

    // Occurrences of the events of `calendarIds` (every calendar when empty) that overlap
    // [from, to): they start before `to` and end after `from`. Recurrences are expanded up
    // to `to`, at most maxOccurrencesPerEvent each. In calendar, file and event order, each
    // event's occurrences in time order; not sorted across events.
    QList<Occurrence> occurrences(const QDateTime &from, const QDateTime &to, const QStringList &calendarIds) const;

    // An RFC 7986 / CSS colour ("#3a87ad", "#3A87ADFF", "grey") as red, green, blue 0 to 1.
    static std::optional<Rgb> parseColor(const QString &text);

    // Forgets every parsed file (tests, benchmarks).
    static void clearCache();

private:
    QStringList m_locations;
};
