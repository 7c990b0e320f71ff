#pragma once

#include <QHostAddress>
#include <QStringView>

#include <optional>

#include <netinet/in.h>

// Strict numeric addresses, as inet_pton reads them: "127.1", "0x7f.0.0.1", " 1.2.3.4" and
// host names are not addresses. A text holding a NUL or anything outside ASCII never is.
namespace NumericAddress {
std::optional<in_addr> ipv4(QStringView text);
std::optional<in6_addr> ipv6(QStringView text);
inline bool isIPv4(QStringView text) { return ipv4(text).has_value(); }
inline bool isIPv6(QStringView text) { return ipv6(text).has_value(); }

// The IPv4 address of an IPv4 or IPv4-mapped IPv6 address.
std::optional<in_addr> ipv4(const QHostAddress &address);
// The IPv6 form of an address, IPv4 addresses in their mapped form.
std::optional<in6_addr> ipv6(const QHostAddress &address);
} // namespace NumericAddress
