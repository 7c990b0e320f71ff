#pragma once

#include "feeds/Feed.h"
#include "feeds/walk/WalkLog.h"
#include "feeds/walk/WalkPage.h"
#include "feeds/walk/Walks.h"

#include <QJsonObject>
#include <QTimeZone>

#include <optional>

// The Walks page as the bar, the home glance and the pane show it, worked out afresh from
// the walk feed's log, settings, busy spans and rain at the moment asked.
namespace WalkCard {

// What the card is made from.
struct Inputs {
    WalkPage::Config config;
    WalkLog log;
    QList<Walks::Span> busy;
    Walks::Rain rain;
    std::optional<double> temperature;
    std::optional<qint64> weatherCode;
    bool authorized = false; // the calendars may be read
};

// When the next walk is due, whether it is overdue, the meeting now, the walk to suggest
// and the rain now.
struct State {
    std::optional<QDateTime> due;
    bool overdue = false;
    std::optional<QDateTime> meetingUntil;
    std::optional<Walks::Suggestion> suggestion;
    std::optional<Walks::Sky> sky;
    friend bool operator==(const State &, const State &) = default;
};

// A logged walk can be undone this long after it ended, in seconds.
inline constexpr double undoWithin = 3600;

State state(const Inputs &in, const QDateTime &now, const QTimeZone &zone);
// The card dictionary: instants in whole seconds since 1970, lengths in whole seconds.
QJsonObject snapshot(const Inputs &in, const QDateTime &now, const QTimeZone &zone);
// The glance line: out walking, time to walk (with the badge), after the meeting, or
// when the next walk comes; none when no walk is due any more today.
std::optional<Feed::HomeLine> homeLine(const Inputs &in, const QDateTime &now, const QTimeZone &zone);
// Whether an undo would change anything now.
bool canUndo(const WalkLog &log, const QDateTime &now);

} // namespace WalkCard
