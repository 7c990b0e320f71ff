/*
 * Tints a source icon with one colour for every pixel it covers. The colour is either fixed or
 * taken from a design role, in which case it is read at each paint, so it follows the current
 * palette. Each rendering draws the source into an image of the device-pixel size and replaces its
 * colour with the tint, keeping the source's alpha. The result is cached in QPixmapCache under the
 * symbol, pixel size, tint and state.
 */
#include "design/SymbolIconEngine.h"

#include <QPainter>
#include <QPixmapCache>

namespace {
// Disabled symbols fade like disabled text does.
constexpr double kDisabledOpacity = 0.4;
} // namespace

SymbolIconEngine::SymbolIconEngine(QString symbol, QIcon source, DesignKit::ColorRole role)
    : m_symbol(std::move(symbol))
    , m_source(std::move(source))
    , m_color(role)
{
}

SymbolIconEngine::SymbolIconEngine(QString symbol, QIcon source, QColor color)
    : m_symbol(std::move(symbol))
    , m_source(std::move(source))
    , m_color(std::move(color))
{
}

QColor SymbolIconEngine::tint(QIcon::Mode mode) const
{
    QColor c = std::holds_alternative<QColor>(m_color) ? std::get<QColor>(m_color)
                                                      : DesignKit::color(std::get<DesignKit::ColorRole>(m_color));
    // The disabled state is expressed only through the tint's alpha. For example, an opaque tint's
    // alpha goes from 1.0 to 0.4.
    if (mode == QIcon::Disabled)
        c.setAlphaF(float(c.alphaF() * kDisabledOpacity));
    return c;
}

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // Rendering at the device's pixel ratio keeps the symbol sharp. At a ratio of 2, a 16×16 rect
    // gets a 32×32 pixmap.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = scaledPixmap(rect.size(), mode, state, scale);
    painter->drawPixmap(rect, pm);
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    if (size.isEmpty())
        return {};
    const QColor color = tint(mode);
    const QSize pixels = size * scale;
    // The mode is not in the key, but a disabled tint has a different alpha, so disabled and
    // normal renderings still get separate keys.
    const QString cacheKey = QStringLiteral("symbol:%1:%2x%3:%4:%5")
                                 .arg(m_symbol)
                                 .arg(pixels.width())
                                 .arg(pixels.height())
                                 .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                                 .arg(int(state));
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The source is always painted in Normal mode, because the fade for disabled comes from
        // the tint instead.
        m_source.paint(&p, QRect(QPoint(0, 0), pixels), Qt::AlignCenter, QIcon::Normal, state);
        // SourceIn keeps each pixel's alpha from the source and takes its colour from the tint, so
        // the symbol's shape survives in one colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // The ratio is set so that drawPixmap in paint scales the larger image back into the logical
    // rect.
    result.setDevicePixelRatio(scale);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QSize SymbolIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return m_source.availableSizes(mode, state);
}
