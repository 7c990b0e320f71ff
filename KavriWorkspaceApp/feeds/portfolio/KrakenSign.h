#pragma once

#include <QString>

#include <optional>

// The signature Kraken asks of every private request ("API-Sign"): the Base64 text of an
// HMAC-SHA-512 over the URI path followed by the SHA-256 digest of the nonce and the POST
// body, keyed with the Base64-decoded private key. Pure; any thread.
namespace KrakenSign {

// The signature, or nothing when the private key is not strict Base64 once trimmed of white
// space and line breaks: the standard alphabet only, a length that is a multiple of 4 and
// "=" only as fill at the end (a key that lost its fill is refused, as is an empty one).
std::optional<QString> sign(const QString &path, const QString &nonce, const QString &postData, const QString &secretBase64);

// The bytes of strict Base64 as above; nothing for anything else.
std::optional<QByteArray> strictBase64(const QString &text);

} // namespace KrakenSign
