#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Standard image files from the RGBA card bitmaps the kit draws.
namespace ImageCodec {

// PNG of width x height premultiplied RGBA pixels (bytes R, G, B, A; rows from the top, no
// gap). Empty unless the buffer holds exactly width x height x 4 bytes, or when encoding fails.
std::optional<QByteArray> pngData(QByteArrayView rgba, int width, int height);

} // namespace ImageCodec
