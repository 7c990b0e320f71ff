#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

// The internet date-time form (RFC 3339: "2024-05-01T09:30:00Z", "…+02:00") that outside
// services write their times in. The text is matched whole by a strict pattern before Qt
// reads it, so a date without a zone, a lower-case "t" or a date Qt would guess at is
// refused rather than read as local time.
namespace InternetDate {

// What the reader does with fractional seconds ("09:30:00.250Z").
enum class Fraction {
    refused,  // a fraction makes the text unreadable
    optional, // read with or without one
    required, // only a text with a fraction is read
};

// The moment `text` names; none when it is not in the form.
std::optional<QDateTime> read(QStringView text, Fraction fraction = Fraction::refused);

} // namespace InternetDate
