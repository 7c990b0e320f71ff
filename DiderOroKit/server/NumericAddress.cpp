/*
 * Converts text and QHostAddress values into system address structs. Text must be plain ASCII with
 * no NUL and is then parsed by inet_pton, which must return 1. QHostAddress values are converted
 * by protocol, with IPv4 and IPv4-mapped IPv6 forms turned into each other.
 */
#include "server/NumericAddress.h"

#include <QByteArray>

#include <cstring>

#include <arpa/inet.h>

namespace {
// inet_pton stops at the first NUL, so "1.2.3.4\0junk" would pass if handed over as is.
std::optional<QByteArray> plainAscii(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        // Every character kept is at most 127 and so fits in one byte.
        if (c.unicode() == 0 || c.unicode() > 127)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    return bytes;
}

template <typename Address>
std::optional<Address> parse(int family, QStringView text)
{
    const std::optional<QByteArray> bytes = plainAscii(text);
    if (!bytes)
        return std::nullopt;
    Address address{};
    // inet_pton gives 0 for malformed text and -1 for an unknown family; only 1 means an address
    // was filled in.
    if (inet_pton(family, bytes->constData(), &address) != 1)
        return std::nullopt;
    return address;
}
} // namespace

namespace NumericAddress {

std::optional<in_addr> ipv4(QStringView text)
{
    return parse<in_addr>(AF_INET, text);
}

std::optional<in6_addr> ipv6(QStringView text)
{
    return parse<in6_addr>(AF_INET6, text);
}

std::optional<in_addr> ipv4(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        in_addr out{};
        out.s_addr = htonl(address.toIPv4Address());
        return out;
    }
    const std::optional<in6_addr> v6 = ipv6(address);
    if (!v6 || !IN6_IS_ADDR_V4MAPPED(&*v6))
        return std::nullopt;
    in_addr out{};
    // In the mapped form ::ffff:a.b.c.d, bytes 12 to 15 hold the IPv4 address.
    std::memcpy(&out, v6->s6_addr + 12, 4);
    return out;
}

std::optional<in6_addr> ipv6(const QHostAddress &address)
{
    in6_addr out{};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(out.s6_addr, raw.c, 16);
        return out;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 network = htonl(address.toIPv4Address());
        out.s6_addr[10] = out.s6_addr[11] = 0xff;
        std::memcpy(out.s6_addr + 12, &network, 4);
        return out;
    }
    return std::nullopt;
}

} // namespace NumericAddress
