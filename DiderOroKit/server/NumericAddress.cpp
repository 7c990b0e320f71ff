#include "NumericAddress.h"

#include <QByteArray>

#include <arpa/inet.h>

namespace {
// inet_pton stops at the first NUL, so "1.2.3.4\0junk" would pass if handed over as is.
std::optional<QByteArray> plainAscii(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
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

} // namespace NumericAddress
