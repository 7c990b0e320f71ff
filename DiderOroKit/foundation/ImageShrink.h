#pragma once

#include <QByteArrayView>
#include <QImage>

#include <optional>

class QImageReader;

// Outside pictures read to a bounded size. A reader that can decode smaller (JPEG) is asked
// to; any other picture is decoded whole and shrunk in two steps, a fast one to twice the
// size and a smooth one from there, so a large picture costs about its decoding and not a
// smooth pass over every one of its pixels.
namespace ImageShrink {

// The most pixels an outside GIF's canvas may hold (2048 x 2048 worth). The decoder allocates
// and clears the whole canvas before it draws a frame, so thirty bytes can claim tens of
// megabytes and most of a second; no icon, album cover or picture card needs more.
constexpr qint64 maxGifCanvasPixels = 2048 * 2048;

// The canvas a GIF's decoder fills: its logical screen, where the screen gives a side as 0 the
// first frame's extent (offset plus size) on that side. The reader's own size() may name a
// smaller picture than the one it then decodes. Nothing when `bytes` is not a GIF; an invalid
// size when they end before the canvas is known.
std::optional<QSize> gifCanvas(QByteArrayView bytes);

// Whether the reader's picture may be decoded: false only for a GIF whose canvas passes
// maxGifCanvasPixels or cannot be told from its first 64 KiB. Peeks at the device, which
// must be at the picture's start, without moving it.
bool canvasWithinLimit(QImageReader &reader);

// The reader's picture made to fit `side` x `side`, its shape kept; one that fits already
// comes as it is. Null when the reader reads nothing, or when canvasWithinLimit refuses it.
QImage readWithin(QImageReader &reader, int side);

// The same for a picture already decoded.
QImage within(const QImage &image, int side);

} // namespace ImageShrink
