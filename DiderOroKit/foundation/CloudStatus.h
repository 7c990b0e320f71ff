#pragma once

#include <QStringList>

#include <optional>

// The public cloud status pages the bar's status page can show. For now the part the
// settings file needs: the default choice and the rule that keeps a stored choice valid.
namespace CloudStatus {

// The most services one choice may hold.
inline constexpr qint64 maxServices = 12;

// The first twelve known service ids, in table order.
const QStringList &defaults();

// A valid choice from a stored one: each id trimmed of spaces and tabs and lower-cased;
// unknown ids and repeats dropped; at most maxServices kept in their order. None, or
// nothing left, gives the defaults. Never fails.
QStringList sanitize(const std::optional<QStringList> &stored);

} // namespace CloudStatus
