#pragma once

#include "core/AppSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The date card: today as a calendar leaf on a wine-red gradient (weekday, day number,
// month, year), or in the numeric style the weekday over one short date.
namespace DateCard {

// The S x S card bitmap, or nothing for a side of 0 or less or above the kit's maximum.
std::optional<QByteArray> render(int size, AppSettings::DateStyle style, bool showWeekday, bool showYear, const QDateTime &now);

// The locale of the card's texts: the application's language (English) with the user's
// region, so names are English while the numeric date keeps the region's order
// ("en_NL"); plain "en" when the user's locale names no region.
QString locale();

} // namespace DateCard
