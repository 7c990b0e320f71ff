#include "cards/NowPlayingCard.h"

#include "cards/CardKit.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// The artwork scaled to cover the whole S x S card, centred, the surplus of its longer side
// cut off. Only the part that shows is read from the image.
void drawArt(QPainter &painter, const QImage &art, double side)
{
    const double k = std::max(side / art.width(), side / art.height());
    const double shown = side / k;  // the side of the artwork's visible square, in its pixels
    const QRectF source((art.width() - shown) / 2, (art.height() - shown) / 2, shown, shown);
    painter.drawImage(QRectF(0, 0, side, side), art, source);
}

} // namespace

namespace NowPlayingCard {

std::optional<QByteArray> render(int size, const QImage &art, const QString &title, const QString &artist)
{
    const QColor ground = CardKit::rgb(0.05, 0.05, 0.07);
    return CardKit::canvas(size, size, ground, ground, [&](CardKit::Canvas &c) {
        const double s = c.width;
        if (!art.isNull() && art.width() > 0 && art.height() > 0)
            drawArt(c.painter, art, s);

        const QRectF lowerHalf = c.rect(0, 0, s, 0.5 * s);
        QLinearGradient shade(lowerHalf.topLeft(), lowerHalf.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.85f));
        c.painter.fillRect(lowerHalf, shade);

        const double titleSize = 0.085 * s;
        const double artistSize = 0.065 * s;
        const double inset = 0.06 * s;
        const CardKit::Shadow shadow{0.8, 3};
        CardKit::text(c.painter, artist, c.rect(inset, inset, s - 2 * inset, 1.4 * artistSize),
                      {artistSize, QFont::Normal, CardKit::white(0.85), CardKit::Align::natural, shadow});
        CardKit::text(c.painter, title, c.rect(inset, inset + 1.5 * artistSize, s - 2 * inset, 1.4 * titleSize),
                      {titleSize, QFont::Bold, CardKit::white(), CardKit::Align::natural, shadow});
    });
}

} // namespace NowPlayingCard
