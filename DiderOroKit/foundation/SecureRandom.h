#pragma once

#include <QByteArray>

#include <optional>

// Bytes from the system's secure random generator (getrandom), or nothing when it fails:
// never a weaker fallback.
namespace SecureRandom {

std::optional<QByteArray> bytes(qsizetype count);

// Replaces the generator for the whole process; nullptr restores the system's.
using Source = std::optional<QByteArray> (*)(qsizetype count);
void setForTesting(Source source);

} // namespace SecureRandom
