#include "cards/CardKit.h"

#include <QLinearGradient>
#include <QPainter>

#include <cstring>

namespace CardKit {

namespace {
// QImage keeps resolution in dots per metre; 72 dpi makes one point one pixel, so a font
// of size F set in points draws F pixels high, fractions included.
constexpr int k72DpiInDotsPerMetre = 2835;

// Premultiplied ARGB words (0xAARRGGBB in the machine's byte order) become the bytes R, G,
// B, A, whatever that order is.
void toRgbaBytes(QByteArray &pixels)
{
    uchar *at = reinterpret_cast<uchar *>(pixels.data());
    const uchar *end = at + pixels.size();
    for (; at + 4 <= end; at += 4) {
        QRgb word;
        std::memcpy(&word, at, sizeof word);
        at[0] = uchar(qRed(word));
        at[1] = uchar(qGreen(word));
        at[2] = uchar(qBlue(word));
        at[3] = uchar(qAlpha(word));
    }
}
} // namespace

QRectF fromBottomLeft(double x, double y, double w, double h, double height)
{
    return QRectF(x, height - y - h, w, h);
}

std::optional<QByteArray> canvas(int width, int height, const QColor &top, const QColor &bottom,
                                 const std::function<void(Canvas &)> &draw)
{
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return std::nullopt;
    // Painted straight into the bytes handed out (one buffer, no copy), in the raster
    // engine's native layout; each pixel is then rewritten as R, G, B, A in place.
    QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
    {
        QImage image(reinterpret_cast<uchar *>(bytes.data()), width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return std::nullopt;
        image.setDotsPerMeterX(k72DpiInDotsPerMetre);
        image.setDotsPerMeterY(k72DpiInDotsPerMetre);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        QLinearGradient gradient(0, 0, 0, height);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, width, height), gradient);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Canvas surface{painter, double(width), double(height)};
        if (draw)
            draw(surface);
    }
    toRgbaBytes(bytes);
    return bytes;
}

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

QColor systemGreen() { return QColor(52, 199, 89); }
QColor systemRed() { return QColor(255, 59, 48); }
QColor systemOrange() { return QColor(255, 149, 0); }
QColor systemTeal() { return QColor(48, 176, 199); }

void header(Canvas &canvas, const QString &title, const QString &symbolName, double side)
{
    const double s = side;
    text(canvas.painter, title, canvas.rect(0.07 * s, 0.86 * s, 0.70 * s, 0.12 * s),
         {0.085 * s, QFont::DemiBold, white(0.9), Align::left, standardShadow});
    symbol(canvas.painter, symbolName, white(), canvas.rect(0.78 * s, 0.84 * s, 0.14 * s, 0.14 * s));
}

} // namespace CardKit
