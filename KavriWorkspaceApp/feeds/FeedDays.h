#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Days written "yyyy-MM-dd" (Gregorian, ASCII digits), as the services and the pages' own files
// carry them, read and written in this computer's zone.
namespace FeedDays {

// Local midnight of the day the whole text names; on a day whose midnight a clock change
// skips, the day's first moment. None when the text is no such day.
std::optional<QDateTime> day(QStringView text);
// The local day of `moment`.
QString text(const QDateTime &moment);

} // namespace FeedDays
