// The symbol half of the card kit: our own drawings, tinted.
#include "cards/CardKit.h"

#include "cards/SymbolTable.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace CardKit {

void symbol(QPainter &painter, const QString &name, const QColor &color, const QRectF &rect)
{
    const QString path = SymbolTable::drawingPath(name);
    if (path.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    // A renderer per call: it is cheap for these small drawings and keeps threads apart.
    QSvgRenderer drawing(path);
    if (!drawing.isValid())
        return;
    // The layer covers whole pixels around the rectangle, so the drawing keeps its exact
    // place instead of being resampled a second time.
    const QPoint corner(int(std::floor(rect.left())), int(std::floor(rect.top())));
    const QSize size(int(std::ceil(rect.right())) - corner.x(), int(std::ceil(rect.bottom())) - corner.y());
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        QPainter ink(&layer);
        ink.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        drawing.render(&ink, rect.translated(-QPointF(corner)));
        ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ink.fillRect(layer.rect(), color);
    }
    painter.drawImage(corner, layer);
}

} // namespace CardKit
