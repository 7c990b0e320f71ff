#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Bytes written as pairs of hexadecimal digits, as secret file names and the cube's Wi-Fi
// configuration carry them.
namespace HexPairs {
// The bytes of `hex` (digits in either case); none when its length is odd or a character
// is not a hexadecimal digit.
std::optional<QByteArray> decode(QStringView hex);
} // namespace HexPairs
