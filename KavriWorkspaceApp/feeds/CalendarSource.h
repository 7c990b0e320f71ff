#pragma once

#include "cards/CalEvent.h"
#include "platform/CalOccurrence.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class QWidget;

// A stretch of time the user's calendars mark busy: [start, end).
struct CalBusy {
    QDateTime start;
    QDateTime end;
    friend bool operator==(const CalBusy &, const CalBusy &) = default;
};

// The user's calendars as the cards, the calendar picker, the bar's calendar page and the
// walk and meeting settings see them: iCalendar collections (vdir folders or .ics files) at
// the locations the user chose. Every reader goes through here.

class CalendarSource
{
public:
    // One calendar, for the pickers.
    struct CalInfo {
        QString id;      // the calendar's canonical path; what the settings store
        QString title;
        QString source;  // the folder holding it (the account)
        std::array<double, 3> rgb{};
        friend bool operator==(const CalInfo &, const CalInfo &) = default;
    };

    static constexpr std::array<double, 3> defaultRgb{0.35, 0.6, 0.95};
    // The user default that holds the chosen locations (not settings.json); written only by
    // requestAccess.
    static inline const QString locationsKey = QStringLiteral("calendarLocations");

    // The chosen folders and files.
    static QStringList locations();
    static CalAuth authorization();

    // Asks for a calendar folder or file (a non-modal chooser on the main thread) and adds
    // it to the chosen locations. True when a readable location was picked.
    static QCoro::Task<bool> requestAccess(QWidget *parent = nullptr);
    // Stands in for the chooser (tests): yields the picked path, or nothing when cancelled.
    using Chooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
    // An empty chooser puts back the default one.
    static void setChooser(Chooser chooser);
    // The chooser used when none is set: the application installs its window's at start;
    // without one, asking picks nothing.
    static void setDefaultChooser(Chooser chooser);

    // The calendars, by source and then title. Empty without access. Main thread.
    static QList<CalInfo> calendars();

    // The first `limit` occurrences of the calendars `calendarIds` (all when empty) that
    // overlap the window from now: the next 24 hours for `days` of 1 or less, else up to local
    // midnight `days` days after today. By start, equal starts in file order. Searched on a
    // worker; empty without access or when none of the chosen calendars exists.
    static QCoro::Task<QList<CalEvent>> upcoming(int limit, QStringList calendarIds, int days);
    // The same search, on the calling thread.
    static QList<CalEvent> query(int limit, const QStringList &calendarIds, int days);
    static QList<CalEvent> query(int limit, const QStringList &calendarIds, int days, const QStringList &locations,
                                 const QDateTime &now);

    // Every occurrence of the calendars `calendarIds` (all when empty) that overlaps
    // [from, to), with its event's fields, by start (equal starts in file order). Empty
    // without access or when none of the chosen calendars exists. The user's own answer
    // (`CalOccurrence::ownStatus`) is that of the attendee whose address is the account
    // (`CalInfo::source`) of one of the calendars. On the calling thread: callers put it on
    // a worker.
    static QList<CalOccurrence> occurrences(const QDateTime &from, const QDateTime &to, const QStringList &calendarIds);
    static QList<CalOccurrence> occurrences(const QDateTime &from, const QDateTime &to, const QStringList &calendarIds,
                                            const QStringList &locations);
    // Whether an account name is an e-mail address (the user's own address in invitations).
    static bool isAccountAddress(const QString &source);

    // The busy times of the calendars `calendarIds` (all when empty) in [from, to), in the
    // order of occurrences(): every occurrence that blocks time. Searched on a worker; empty
    // without access or when none of the chosen calendars exists.
    static QCoro::Task<QList<CalBusy>> busy(QDateTime from, QDateTime to, QStringList calendarIds);
    // The spans of those that block time: not all-day, not free (TRANSP:TRANSPARENT), not
    // cancelled, not declined by the user, ending after they start and under 12 hours long.
    static QList<CalBusy> busySpans(const QList<CalOccurrence> &occurrences);

    // Where the window of `days` ends for a search at `now`.
    static QDateTime windowEnd(const QDateTime &now, int days);
};
