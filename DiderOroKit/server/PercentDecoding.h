#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Percent-decoding of a request path that says when it cannot be done: a "%" not followed by
// two hexadecimal digits, or escapes that do not spell UTF-8, give nothing.
namespace PercentDecoding {
std::optional<QString> decode(QStringView text);
} // namespace PercentDecoding
