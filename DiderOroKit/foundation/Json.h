#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <climits>
#include <optional>

// JSON helpers for what QJsonDocument cannot do by itself: bare values (the bar sends and
// expects them) and numbers from outside that must become integers safely.
namespace Json {

// Parses any JSON value, bare numbers and strings included. Empty on malformed input.
std::optional<QJsonValue> parseValue(const QByteArray &bytes);

// Compact text of any value (objects with sorted keys, as QJsonObject keeps them).
QByteArray compact(const QJsonValue &value);

// The integer a number stands for, or empty when it is not finite, not whole or out of
// the range of qint64. Never a cast of an unchecked double.
std::optional<qint64> toInt64(double number);
std::optional<qint64> toInt64(const QJsonValue &value);
// The same within [minimum, maximum].
std::optional<int> toInt(const QJsonValue &value, int minimum = INT_MIN, int maximum = INT_MAX);

} // namespace Json
