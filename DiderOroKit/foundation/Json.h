#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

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
// A number with its fraction cut toward zero; empty when not finite or out of range.
std::optional<qint64> truncatedInt64(double number);
// The nearest integer, halves away from zero (-2.5 gives -3); empty when not finite or out
// of range.
std::optional<qint64> roundedInt64(double number);
// A text that is an optional sign and then only ASCII digits ("+7", "-12"); empty for
// anything else (blanks included) and for values outside the range of qint64.
std::optional<qint64> parseInt64(QStringView text);

// A finite decimal number: a JSON number, or a text in the C locale of an optional sign,
// digits with at most one point (".5" and "1." included) and an optional exponent ("2e-3").
// Nothing for anything else: blanks, "nan", "inf", hexadecimal, a decimal comma, other
// kinds of JSON value, and values past the range of a double ("1e999"). A value too small
// to hold ("1e-400") reads as 0.
std::optional<double> decimal(QStringView text);
std::optional<double> decimal(const QJsonValue &value);

} // namespace Json
