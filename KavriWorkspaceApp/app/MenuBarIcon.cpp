/*
 * One painter routine draws the tray picture in points. image() scales it to any pixel density,
 * and icon() fits it into square pixmaps centred vertically.
 */
#include "app/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace MenuBarIcon {
namespace {
constexpr double kOutlineWidth = 1.5;
constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};

QPainterPath roundedRect(double x, double y, double w, double h, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// The shapes, in points with the origin at the top left. Every shape is symmetric about
// the middle line, so the drawing reads the same from either origin.
void draw(QPainter &painter, const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half the 1.5 pen width, so its stroke spans exactly 0 to 30 across
    // (0.75 + 28.5 + 0.75) and 2 to 14 down.
    painter.drawPath(roundedRect(0.75, 2.75, 28.5, 10.5, 3.5));

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath ring;
    // Odd-even filling turns the inner 2.5-point circle into a hole, leaving a ring inside the
    // 6-point disc.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(QRectF(3, 5, 6, 6));
    ring.addEllipse(QRectF(4.75, 6.75, 2.5, 2.5));
    painter.drawPath(ring);
    for (double x : {10.5, 14.0, 17.5})
        painter.drawPath(roundedRect(x, 6, 2.75, 4, 0.75));
    QPainterPath holed = roundedRect(21.5, 4.75, 4.5, 6.5, 1.25);
    holed.setFillRule(Qt::OddEvenFill);
    holed.addEllipse(QRectF(22.4, 6.15, 2.7, 3.7));
    painter.drawPath(holed);
    painter.drawPath(roundedRect(26.75, 5.25, 1.25, 5.5, 0.6));
}
} // namespace

QImage image(const QColor &color, double scale)
{
    // Rounded up so no drawing is cut off: at scale 1.5 the image is 45 x 24 pixels.
    QImage picture(qCeil(width * scale), qCeil(height * scale), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.scale(scale, scale);
    draw(painter, color);
    return picture;
}

QIcon icon(const QColor &color)
{
    QIcon icon;
    for (int side : kTraySizes) {
        QPixmap square(side, side);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        // Shifted down to centre the picture: at side 16 it is 16 × 16 / 30 ≈ 8.53 pixels tall, so
        // the offset is about 3.73, and it is scaled by 16/30.
        painter.translate(0, (side - side * height / width) / 2);
        painter.scale(side / width, side / width);
        draw(painter, color);
        painter.end();
        icon.addPixmap(square);
    }
    return icon;
}

} // namespace MenuBarIcon
