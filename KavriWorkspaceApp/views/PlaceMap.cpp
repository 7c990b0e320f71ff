#include "views/PlaceMap.h"

#include "views/PlaceMapTiles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kTileSide = 256;
constexpr double kMaxLatitude = 85.05112878;
constexpr double kEquatorMetresPerPixel = 156543.03392; // at zoom 0
constexpr int kFitMs = 350;

QPointF mapNormalized(double lat, double lon)
{
    const double phi = std::clamp(lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    return {(lon + 180) / 360, (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2};
}

std::pair<double, double> mapCoordinate(QPointF normalized)
{
    const double lon = normalized.x() * 360 - 180;
    const double lat = std::atan(std::sinh(std::numbers::pi * (1 - 2 * normalized.y()))) * 180 / std::numbers::pi;
    return {lat, lon};
}

QString mapDegrees(double value, const char *positive, const char *negative, double step)
{
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    return QString::number(std::abs(value), 'f', decimals) + QStringLiteral("°") + QLatin1String(value >= 0 ? positive : negative);
}
} // namespace

PlaceMap::PlaceMap(Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_tiles(new PlaceMapTiles(seams.tileTemplate.value_or(PlaceMapTiles::standardTemplate()), seams.cacheFolder, this))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("placeMap"));
    setMouseTracking(false);
    setMinimumSize(200, 160);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kFitMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_centre = m_fromCentre + (m_toCentre - m_fromCentre) * t;
        m_zoom = m_fromZoom + (m_toZoom - m_fromZoom) * t;
        QWidget::update();
    });
    connect(m_tiles, &PlaceMapTiles::arrived, this, qOverload<>(&QWidget::update));
}

PlaceMap::~PlaceMap() = default;

QColor PlaceMap::areaColor()
{
    return QColor(52, 199, 89);
}

QColor PlaceMap::approachColor()
{
    return QColor(50, 173, 230);
}

double PlaceMap::worldSize() const
{
    return kTileSide * std::pow(2.0, m_zoom);
}

std::pair<double, double> PlaceMap::centre() const
{
    return mapCoordinate(m_centre);
}

bool PlaceMap::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QPointF PlaceMap::toScreen(double lat, double lon) const
{
    return (mapNormalized(lat, lon) - m_centre) * worldSize() + QPointF(width() / 2.0, height() / 2.0);
}

std::pair<double, double> PlaceMap::toCoordinate(QPointF point) const
{
    return mapCoordinate(m_centre + (point - QPointF(width() / 2.0, height() / 2.0)) / worldSize());
}

void PlaceMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_placed || width() <= 0 || height() <= 0)
        return;
    m_placed = true;
    // The overview: 450 km each way around the middle of the Netherlands.
    const double pixels = std::min(width(), height());
    m_centre = mapNormalized(startLat, startLon);
    m_zoom = std::log2(kEquatorMetresPerPixel * std::cos(startLat * std::numbers::pi / 180) * pixels / startSpanMetres);
}

void PlaceMap::setBoxes(const QList<double> &area, const std::optional<QList<double>> &approach, int frameToken)
{
    m_area = area;
    m_approach = approach;
    QWidget::update();
    if (frameToken == m_framed)
        return;
    const QList<double> *target = m_approach && m_approach->size() == 4 ? &*m_approach : m_area.size() == 4 ? &m_area : nullptr;
    if (!target)
        return;
    m_framed = frameToken;
    fit(*target, frameToken > 1);
}

void PlaceMap::fit(const QList<double> &box, bool animated)
{
    const QPointF northWest = mapNormalized(box[1], box[2]);
    const QPointF southEast = mapNormalized(box[0], box[3]);
    const double spanX = std::max(std::abs(southEast.x() - northWest.x()), 1e-9);
    const double spanY = std::max(std::abs(southEast.y() - northWest.y()), 1e-9);
    const double roomX = std::max(1, width() - 2 * fitMargin);
    const double roomY = std::max(1, height() - 2 * fitMargin);
    const double zoom = std::clamp(std::log2(std::min(roomX / (spanX * kTileSide), roomY / (spanY * kTileSide))), minZoom, maxZoom);
    const QPointF centre = (northWest + southEast) / 2;
    m_animation->stop();
    if (!animated) {
        m_centre = centre;
        m_zoom = zoom;
        QWidget::update();
        return;
    }
    m_fromCentre = m_centre;
    m_fromZoom = m_zoom;
    m_toCentre = centre;
    m_toZoom = zoom;
    m_animation->start();
}

void PlaceMap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0xE8, 0xEC, 0xEF));
    drawGrid(painter);
    drawTiles(painter);
    if (m_approach)
        drawBox(painter, *m_approach, approachColor(), 0.08, 1.5);
    drawBox(painter, m_area, areaColor(), 0.35, 2.0);

    const QString credit = QStringLiteral("© OpenStreetMap contributors");
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    const QRect text = painter.fontMetrics().boundingRect(credit).adjusted(-4, -1, 4, 1);
    const QRect badge(width() - text.width() - 2, height() - text.height() - 2, text.width(), text.height());
    painter.fillRect(badge, QColor(255, 255, 255, 200));
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(badge, Qt::AlignCenter, credit);
}

void PlaceMap::drawGrid(QPainter &painter) const
{
    // Lines about 100 px apart, on round degrees.
    static constexpr double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 45};
    const auto [northLat, westLon] = toCoordinate(QPointF(0, 0));
    const auto [southLat, eastLon] = toCoordinate(QPointF(width(), height()));
    const double degreesPerPixel = (eastLon - westLon) / std::max(1, width());
    double step = steps[std::size(steps) - 1];
    for (const double candidate : steps) {
        if (candidate / degreesPerPixel >= 90) {
            step = candidate;
            break;
        }
    }
    painter.save();
    painter.setPen(QPen(QColor(0xB8, 0xC2, 0xCC), 1));
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    for (double lon = std::ceil(westLon / step) * step; lon <= eastLon; lon += step) {
        const double x = toScreen(0, lon).x();
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        painter.drawText(QPointF(x + 3, 12), mapDegrees(lon, "E", "W", step));
    }
    for (double lat = std::ceil(southLat / step) * step; lat <= northLat; lat += step) {
        const double y = toScreen(lat, westLon).y();
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
        painter.drawText(QPointF(3, y - 3), mapDegrees(lat, "N", "S", step));
    }
    painter.restore();
}

void PlaceMap::drawTiles(QPainter &painter)
{
    const int z = std::clamp(int(std::floor(m_zoom + 0.5)), 0, PlaceMapTiles::maxZoom);
    const int count = 1 << z;
    const double side = kTileSide * std::pow(2.0, m_zoom - z);
    const QPointF topLeft = m_centre * worldSize() - QPointF(width() / 2.0, height() / 2.0);
    const int firstX = int(std::floor(topLeft.x() / side));
    const int lastX = int(std::floor((topLeft.x() + width()) / side));
    const int firstY = std::max(0, int(std::floor(topLeft.y() / side)));
    const int lastY = std::min(count - 1, int(std::floor((topLeft.y() + height()) / side)));
    QSet<PlaceMapTiles::Key> visible;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const PlaceMapTiles::Key key{z, ((x % count) + count) % count, y};
            visible.insert(key);
            if (const std::optional<QImage> image = m_tiles->tile(key))
                painter.drawImage(QRectF(x * side - topLeft.x(), y * side - topLeft.y(), side, side), *image);
        }
    }
    m_tiles->keepOnly(visible);
}

void PlaceMap::drawBox(QPainter &painter, const QList<double> &box, const QColor &color, double fillAlpha, double width) const
{
    if (box.size() != 4)
        return;
    QPolygonF corners{toScreen(box[0], box[2]), toScreen(box[0], box[3]), toScreen(box[1], box[3]), toScreen(box[1], box[2])};
    QColor fill = color;
    fill.setAlphaF(float(fillAlpha));
    painter.setBrush(fill);
    painter.setPen(QPen(color, width));
    painter.drawPolygon(corners);
}

void PlaceMap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = event->position().toPoint();
    m_last = *m_pressed;
    m_dragging = false;
}

void PlaceMap::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    if (!m_dragging && (position - *m_pressed).manhattanLength() > clickSlop)
        m_dragging = true;
    if (m_dragging) {
        m_animation->stop();
        m_centre -= QPointF(position - m_last) / worldSize();
        m_centre.setY(std::clamp(m_centre.y(), 0.0, 1.0));
        QWidget::update();
    }
    m_last = position;
}

void PlaceMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    const bool click = !m_dragging && (event->position().toPoint() - *m_pressed).manhattanLength() <= clickSlop;
    m_pressed.reset();
    m_dragging = false;
    if (click) {
        const auto [lat, lon] = toCoordinate(event->position());
        Q_EMIT clicked(lat, lon);
    }
}

void PlaceMap::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_animation->stop();
    // The point under the pointer stays where it is.
    const QPointF offset = event->position() - QPointF(width() / 2.0, height() / 2.0);
    const QPointF under = m_centre + offset / worldSize();
    m_zoom = std::clamp(m_zoom + steps * 0.5, minZoom, maxZoom);
    m_centre = under - offset / worldSize();
    QWidget::update();
    event->accept();
}
