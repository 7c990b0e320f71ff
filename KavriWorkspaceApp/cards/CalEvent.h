#pragma once

#include <QDateTime>
#include <QString>

#include <array>

// The calendar permission as the application sees it: nothing chosen yet, nothing chosen is
// readable, or calendars can be read.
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
