#pragma once

#include "platform/IcsCalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One attendee of an event: the address without "mailto:", and the answer (PARTSTAT, upper
// case; "NEEDS-ACTION" when the file gives none, as iCalendar defines).
struct CalAttendee {
    QString address;
    QString partStat;
    friend bool operator==(const CalAttendee &, const CalAttendee &) = default;
};

// One occurrence of an event with what the meeting and walk pages ask of it: its times,
// status, free/busy flag, texts, attendees and calendar. Built from the store's occurrence,
// whose VEVENT text it reads.
struct CalOccurrence {
    QString uid;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    QString status;        // STATUS upper case ("CONFIRMED", "TENTATIVE", "CANCELLED"); empty without
    QString transparency;  // TRANSP upper case: "OPAQUE" (also without one) or "TRANSPARENT"
    QString summary;       // empty when the event has no title
    QString url;           // URL as written
    QString location;
    QString description;
    QList<CalAttendee> attendees;
    QString calendarId;
    QString calendarTitle;
    std::optional<IcsCalendarStore::Rgb> rgb;  // the calendar's colour
    // The user's own answer: the PARTSTAT of the first attendee whose address is one of the
    // user's addresses (ignoring case); empty when the user is not among the attendees.
    QString ownStatus;

    bool isCancelled() const { return status == u"CANCELLED"; }
    bool isFree() const { return transparency == u"TRANSPARENT"; }
    bool isDeclined() const { return ownStatus == u"DECLINED"; }

    // The occurrence with the fields of its VEVENT text. `ownAddresses`: the user's e-mail
    // addresses. Any thread.
    static CalOccurrence read(const IcsCalendarStore::Occurrence &occurrence, const QString &calendarTitle,
                              const QStringList &ownAddresses);

    friend bool operator==(const CalOccurrence &, const CalOccurrence &) = default;
};
