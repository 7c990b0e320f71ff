#pragma once

#include <QImage>
#include <QUrl>

#include <optional>

// The process-wide cache of decoded app and card pictures, keyed by address. Safe to use
// from any thread. Bounded by the bytes of its pictures; the oldest go first.
namespace IconCache {
// Room for a few hundred list icons at their capped size.
inline constexpr qint64 maxBytes = 64 * 1024 * 1024;

std::optional<QImage> find(const QUrl &url);
void insert(const QUrl &url, const QImage &image);
} // namespace IconCache
