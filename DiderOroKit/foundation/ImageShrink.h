#pragma once

#include <QImage>

class QImageReader;

// Outside pictures read to a bounded size. A reader that can decode smaller (JPEG) is asked
// to; any other picture is decoded whole and shrunk in two steps, a fast one to twice the
// size and a smooth one from there, so a large picture costs about its decoding and not a
// smooth pass over every one of its pixels.
namespace ImageShrink {

// The reader's picture made to fit `side` x `side`, its shape kept; one that fits already
// comes as it is. Null when the reader reads nothing.
QImage readWithin(QImageReader &reader, int side);

// The same for a picture already decoded.
QImage within(const QImage &image, int side);

} // namespace ImageShrink
