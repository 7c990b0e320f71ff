#include "DeviceImage.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

Q_LOGGING_CATEGORY(lcDeviceImage, "quillmor.deviceimage")

namespace {
// Pixels checked between looks at the running alpha mask: keeps the loop branch-free
// while still stopping soon after the first translucent pixel.
constexpr qsizetype kAlphaScanStride = 256;

void putLittleEndian32(char *at, quint32 value)
{
    at[0] = char(value);
    at[1] = char(value >> 8);
    at[2] = char(value >> 16);
    at[3] = char(value >> 24);
}

bool hasTranslucentPixel(const uchar *pixels, qsizetype count)
{
    for (qsizetype start = 0; start < count; start += kAlphaScanStride) {
        const qsizetype end = std::min(count, start + kAlphaScanStride);
        uchar mask = 0xff;
        for (qsizetype i = start; i < end; ++i)
            mask &= pixels[i * 4 + 3];
        if (mask != 0xff)
            return true;
    }
    return false;
}

void encodeOpaque(const uchar *in, uchar *out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i, in += 4, out += 2) {
        out[0] = uchar((in[0] & 0xf8) | (in[1] >> 5));
        out[1] = uchar(((in[1] << 3) & 0xe0) | (in[2] >> 3));
    }
}

void encodeWithAlpha(const uchar *in, uchar *out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i, in += 4, out += 3) {
        out[0] = uchar((in[0] & 0xf8) | (in[1] >> 5));
        out[1] = uchar(((in[1] << 3) & 0xe0) | (in[2] >> 3));
        out[2] = in[3];
    }
}
} // namespace

namespace DeviceImage {

std::optional<QByteArray> encode(int width, int height, QByteArrayView rgba, bool allowAlpha)
{
    if (width < 0 || height < 0 || width > maxSide || height > maxSide) {
        qCWarning(lcDeviceImage) << "cannot encode a picture of" << width << "x" << height << "pixels";
        return std::nullopt;
    }
    const qsizetype count = qsizetype(width) * height;
    if (rgba.size() < count * 4) {
        qCWarning(lcDeviceImage) << "picture buffer of" << rgba.size() << "bytes is too short for" << width
                                 << "x" << height << "pixels";
        return std::nullopt;
    }
    const auto *pixels = reinterpret_cast<const uchar *>(rgba.data());
    const bool keepAlpha = allowAlpha && hasTranslucentPixel(pixels, count);
    const quint32 format = keepAlpha ? trueColorAlpha : trueColor;
    const qsizetype length = count * (keepAlpha ? 3 : 2);

    // Every byte is written below, so the buffer needs no zeroing.
    QByteArray out(headerSize + length, Qt::Uninitialized);
    char *data = out.data();
    putLittleEndian32(data, format | quint32(width) << 10 | quint32(height) << 21);
    putLittleEndian32(data + 4, quint32(length));
    auto *target = reinterpret_cast<uchar *>(data + headerSize);
    if (keepAlpha)
        encodeWithAlpha(pixels, target, count);
    else
        encodeOpaque(pixels, target, count);
    return out;
}

std::optional<QByteArray> rgba(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0 || qint64(width) * height > INT_MAX / 4)
        return std::nullopt;
    QByteArray bytes(qsizetype(width) * height * 4, '\0');
    {
        // RGBA8888 keeps the bytes in R, G, B, A order whatever the machine's byte order.
        QImage canvas(reinterpret_cast<uchar *>(bytes.data()), width, height, width * 4,
                      QImage::Format_RGBA8888_Premultiplied);
        QPainter painter;
        if (canvas.isNull() || !painter.begin(&canvas))
            return std::nullopt;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    return bytes;
}

} // namespace DeviceImage
