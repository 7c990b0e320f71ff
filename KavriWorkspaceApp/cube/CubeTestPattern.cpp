#include "cube/CubeTestPattern.h"

#include "cards/CardKit.h"
#include "foundation/DeviceImage.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cstring>

namespace CubeTestPattern {

std::optional<QByteArray> draw(int size)
{
    if (size < 1 || size > DeviceImage::maxSide)
        return std::nullopt;
    QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const double s = size;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, s, s), QColor::fromRgbF(0.06f, 0.06f, 0.10f));

        // Mitred corners, so the frame fills the corner pixels too.
        QPen frame(QColor::fromRgbF(1.0f, 0.3f, 0.2f), 8);
        frame.setJoinStyle(Qt::MiterJoin);
        painter.setPen(frame);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(4, 4, s - 8, s - 8));

        // The rings are centred on (h, h) counted from the lower left corner: (h, s - h)
        // from the top, one row apart for odd sides.
        const int h = size / 2;
        const QPointF centre(h, s - h);
        painter.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f), 2));
        for (int radius = 40; radius < h; radius += 40)
            painter.drawEllipse(centre, radius, radius);

        // The label's box is centred both ways, so it sits alike from either corner.
        const QString label = QString::number(size);
        const QFont font = CardKit::font(0.28 * s, QFont::Bold);
        const QFontMetricsF metrics(font);
        const double w = metrics.horizontalAdvance(label);
        const double t = metrics.height();
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF((s - w) / 2, (s - t) / 2 + metrics.ascent()), label);
    }
    QByteArray pixels(qsizetype(size) * size * 4, Qt::Uninitialized);
    for (int row = 0; row < size; ++row)
        std::memcpy(pixels.data() + qsizetype(row) * size * 4, image.constScanLine(row), size_t(size) * 4);
    return pixels;
}

} // namespace CubeTestPattern
