#include "foundation/ImageShrink.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace ImageShrink {

namespace {

constexpr qsizetype gifPeekBytes = 64 * 1024;

bool isGif(QByteArrayView bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

} // namespace

std::optional<QSize> gifCanvas(QByteArrayView bytes)
{
    if (!isGif(bytes))
        return std::nullopt;
    const auto u8 = [bytes](qsizetype at) { return int(uchar(bytes[at])); };
    const auto u16 = [&u8](qsizetype at) { return u8(at) | u8(at + 1) << 8; };
    // Header (6), logical screen (7), then the global colour table when its flag is set.
    constexpr qsizetype screenEnd = 13;
    if (bytes.size() < screenEnd)
        return QSize();
    int width = u16(6);
    int height = u16(8);
    if (width > 0 && height > 0)
        return QSize(width, height);
    qsizetype at = screenEnd;
    if (u8(10) & 0x80)
        at += 3 * (2 << (u8(10) & 7));
    // Extensions (0x21, a label, sub-blocks up to an empty one) until the first frame (0x2c);
    // anything else ends the picture before a frame, as it does for the decoder.
    while (at < bytes.size()) {
        const int introducer = u8(at);
        if (introducer == 0x2c) {
            if (at + 9 > bytes.size())
                break;
            if (width <= 0)
                width = u16(at + 1) + u16(at + 5);
            if (height <= 0)
                height = u16(at + 3) + u16(at + 7);
            return QSize(width, height);
        }
        if (introducer != 0x21)
            break;
        at += 2;
        while (at < bytes.size() && u8(at) != 0)
            at += 1 + u8(at);
        ++at;
    }
    return QSize();
}

bool canvasWithinLimit(QImageReader &reader)
{
    QIODevice *device = reader.device();
    if (!device)
        return true;
    const std::optional<QSize> canvas = gifCanvas(device->peek(gifPeekBytes));
    return !canvas || (canvas->isValid() && qint64(canvas->width()) * canvas->height() <= maxGifCanvasPixels);
}

QImage readWithin(QImageReader &reader, int side)
{
    if (!canvasWithinLimit(reader))
        return {};
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side) && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    return within(reader.read(), side);
}

QImage within(const QImage &image, int side)
{
    if (image.isNull() || (image.width() <= side && image.height() <= side))
        return image;
    QImage smaller = image;
    if (image.width() > 2 * side || image.height() > 2 * side)
        smaller = image.scaled(2 * side, 2 * side, Qt::KeepAspectRatio, Qt::FastTransformation);
    return smaller.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace ImageShrink
