#include "foundation/ImageCodec.h"
#include "foundation/KitLogging.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>

#include <climits>

namespace ImageCodec {

std::optional<QByteArray> pngData(QByteArrayView rgba, int width, int height)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > INT_MAX / 4
        || rgba.size() != qsizetype(width) * height * 4)
        return std::nullopt;
    // Wraps the caller's bytes without copying; the writer only reads them.
    const QImage image(reinterpret_cast<const uchar *>(rgba.data()), width, height, width * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        qCWarning(lcImageCodec) << "PNG encoding failed:" << writer.errorString();
        return std::nullopt;
    }
    return png;
}

} // namespace ImageCodec
