#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The now-playing card: the track's artwork over the whole square, darkened toward the
// bottom, with the title and the artist over the dark part.
namespace NowPlayingCard {

// The S x S card bitmap, or nothing for a side of 0 or less or above the kit's maximum.
// Artwork that is null or has no pixels counts as none: the card keeps its dark ground.
std::optional<QByteArray> render(int size, const QImage &art, const QString &title, const QString &artist);

} // namespace NowPlayingCard
