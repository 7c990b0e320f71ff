#include "foundation/ImageShrink.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace ImageShrink {

QImage readWithin(QImageReader &reader, int side)
{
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
