#pragma once

#include <QString>

#include <optional>

// The local address toward a host: what the bar would see as this machine's address.
namespace LocalIP {
// `reaching` must be a numeric IPv4 address; no packet is sent.
std::optional<QString> address(const QString &reaching);
} // namespace LocalIP
