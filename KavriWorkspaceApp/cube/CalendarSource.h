#pragma once

#include <QDateTime>
#include <QString>

#include <array>

// The user's calendars as the cards see them. For now the records the calendar card draws;
// the reading of calendars comes with the calendar access.

// The calendar permission as the application sees it.
enum class CalAuth { authorized, denied, notDetermined };

// One event occurrence.
struct CalEvent {
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    // Red, green and blue of the event's calendar, each 0 to 1 (no alpha, despite the name).
    std::array<double, 3> calendarColorRGBA{};
    friend bool operator==(const CalEvent &, const CalEvent &) = default;
};
