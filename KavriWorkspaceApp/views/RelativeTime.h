#pragma once

#include <QDateTime>
#include <QString>

// A moment told relative to now in English words, as the panes' status lines show it:
// named where a name exists ("now", "yesterday", "last week"), otherwise the count and a
// unit written out ("2 minutes ago", "in 3 hours"). The unit is the largest calendar unit
// (year, month, week, day, hour, minute, second) that fits between the two moments, in
// local time.
namespace RelativeTime {

QString text(const QDateTime &when, const QDateTime &now);
// Relative to Timing::now().
QString text(const QDateTime &when);

} // namespace RelativeTime
