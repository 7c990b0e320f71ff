#include "foundation/DeviceImage.h"
#include "foundation/KitLogging.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Pixels checked between looks at the running alpha mask: keeps the loop branch-free
// while still stopping soon after the first translucent pixel.
constexpr qsizetype kAlphaScanStride = 1024;

// Four pixels at a time in portable vector registers (SSE2 on x86-64, NEON on ARM); the
// formulas read a pixel as one little-endian word R | G << 8 | B << 16 | A << 24.
using Words = quint32 __attribute__((vector_size(16)));
using Halves = quint16 __attribute__((vector_size(16)));
constexpr bool kWordPath = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

// The RGB565 value with its high byte in the low byte, so a little-endian store writes
// the high byte first; with `alpha`, the alpha byte as the third byte.
inline Words packed(Words pixel, bool alpha)
{
    Words value = (pixel & 0xf8) | ((pixel >> 13) & 0x07) | ((pixel << 3) & 0xe000) | ((pixel >> 11) & 0x1f00);
    if (alpha)
        value |= (pixel >> 8) & 0xff0000;
    return value;
}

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
        qsizetype i = start;
        uchar mask = 0xff;
        if constexpr (kWordPath) {
            Words all = {~0u, ~0u, ~0u, ~0u};
            for (; i + 4 <= end; i += 4) {
                Words four;
                std::memcpy(&four, pixels + i * 4, sizeof four);
                all &= four;
            }
            mask = uchar((all[0] & all[1] & all[2] & all[3]) >> 24);
        }
        for (; i < end; ++i)
            mask &= pixels[i * 4 + 3];
        if (mask != 0xff)
            return true;
    }
    return false;
}

void encodeOpaqueBytes(const uchar *in, uchar *out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i, in += 4, out += 2) {
        out[0] = uchar((in[0] & 0xf8) | (in[1] >> 5));
        out[1] = uchar(((in[1] << 3) & 0xe0) | (in[2] >> 3));
    }
}

void encodeWithAlphaBytes(const uchar *in, uchar *out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i, in += 4, out += 3) {
        out[0] = uchar((in[0] & 0xf8) | (in[1] >> 5));
        out[1] = uchar(((in[1] << 3) & 0xe0) | (in[2] >> 3));
        out[2] = in[3];
    }
}

void encodeOpaque(const uchar *in, uchar *out, qsizetype count)
{
    qsizetype i = 0;
    if constexpr (kWordPath) {
        for (; i + 8 <= count; i += 8) {
            Words low;
            Words high;
            std::memcpy(&low, in + i * 4, sizeof low);
            std::memcpy(&high, in + i * 4 + 16, sizeof high);
            const Halves eight = __builtin_shufflevector(Halves(packed(low, false)), Halves(packed(high, false)),
                                                         0, 2, 4, 6, 8, 10, 12, 14);
            std::memcpy(out + i * 2, &eight, sizeof eight);
        }
    }
    encodeOpaqueBytes(in + i * 4, out + i * 2, count - i);
}

void encodeWithAlpha(const uchar *in, uchar *out, qsizetype count)
{
    qsizetype i = 0;
    if constexpr (kWordPath) {
        // Each pixel is stored as a 4-byte word whose last byte the next pixel overwrites,
        // so the loop stops while at least one pixel follows.
        for (; i + 5 <= count; i += 4) {
            Words four;
            std::memcpy(&four, in + i * 4, sizeof four);
            quint32 values[4];
            const Words value = packed(four, true);
            std::memcpy(values, &value, sizeof values);
            for (int k = 0; k < 4; ++k)
                std::memcpy(out + (i + k) * 3, &values[k], 4);
        }
    }
    encodeWithAlphaBytes(in + i * 4, out + i * 3, count - i);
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
