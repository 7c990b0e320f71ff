#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class QImage;

// Pictures for the DezeRude in its LVGL 8 image format: an 8-byte header (the LVGL image
// header word and the pixel data length, both little-endian), then RGB565 pixels high byte
// first, each followed by its alpha byte when the picture keeps alpha.
namespace DeviceImage {

// LVGL colour formats.
constexpr quint32 trueColor = 4;      // 2 bytes per pixel
constexpr quint32 trueColorAlpha = 5; // 3 bytes per pixel
// The header holds width and height in 11 bits each.
constexpr int maxSide = 2047;
constexpr int headerSize = 8;

// Encodes width x height pixels of premultiplied RGBA (bytes R, G, B, A; rows from the top,
// no gap). Alpha is kept only when allowed and some pixel is not opaque. Empty when the
// buffer holds fewer than width x height x 4 bytes or a side is negative or above maxSide.
std::optional<QByteArray> encode(int width, int height, QByteArrayView rgba, bool allowAlpha);

// Draws `image` stretched over width x height pixels (aspect ratio not kept, smooth
// scaling) into premultiplied RGBA bytes as encode() takes them. Empty when the image is
// null or no drawing surface of that size can be made.
std::optional<QByteArray> rgba(const QImage &image, int width, int height);

} // namespace DeviceImage
