#pragma once

#include <QString>

#include <optional>

// What may be typed as a bar's address: an IPv4 literal in dotted decimal (four parts of 0
// to 255, no leading zeros), an IPv6 literal, or a host name of letters, digits, hyphens
// and dots (labels of 1 to 63 characters that neither start nor end with a hyphen, at most
// 253 characters in all). Text of digits and dots only is an IPv4 literal or nothing, so
// "999.1.1.1" is no host name. The text is taken as it is: trim it first.
namespace BarAddress {

bool isIPv4Literal(const QString &text);
bool isIPv6Literal(const QString &text);
bool isHostName(const QString &text);
bool isAcceptable(const QString &text);

// The one sentence that refuses an address; none for an acceptable one.
std::optional<QString> refusal(const QString &text);

inline constexpr qsizetype maxHostNameLength = 253;

} // namespace BarAddress
