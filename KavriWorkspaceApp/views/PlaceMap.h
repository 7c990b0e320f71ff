#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <utility>

class PlaceMapTiles;
class QVariantAnimation;

// A small slippy map of our own (Web Mercator, raster tiles) that draws a place's two boxes:
// the area in green on top of the approach in cyan. It fits itself to the boxes whenever the
// frame token changes (a jump for token 1, a glide after), and otherwise leaves the view to
// the user: drag to pan, the wheel to zoom. A press and release within 4 px is a click,
// reported with its coordinate. Without tiles it draws a labelled grid of degrees, so it
// works offline. Main thread.
class PlaceMap : public QWidget
{
    Q_OBJECT
public:
    // Where the tiles come from; the user defaults' template and the cache folder when empty.
    struct Seams {
        std::optional<QString> tileTemplate; // "" for no tiles at all
        QString cacheFolder;
    };

    static constexpr double startLat = 52.0;
    static constexpr double startLon = 5.3;
    static constexpr double startSpanMetres = 450000;
    static constexpr int fitMargin = 24;
    static constexpr int clickSlop = 4;
    static constexpr double minZoom = 1;
    static constexpr double maxZoom = 18;

    explicit PlaceMap(Seams seams = {}, QWidget *parent = nullptr);
    ~PlaceMap() override;

    // The boxes (four numbers: south, north, west, east; any other length draws nothing) and
    // the frame token; called on every change of the editor.
    void setBoxes(const QList<double> &area, const std::optional<QList<double>> &approach, int frameToken);

    // The view: the point in the middle and the zoom level (fractional).
    std::pair<double, double> centre() const;
    double zoom() const { return m_zoom; }
    // The token of the last fit; 0 before the first.
    int framed() const { return m_framed; }
    bool isAnimating() const;
    // Where a coordinate lies in the widget, and the coordinate of a point in it.
    QPointF toScreen(double lat, double lon) const;
    std::pair<double, double> toCoordinate(QPointF point) const;

    PlaceMapTiles *tiles() const { return m_tiles; }

    static QColor areaColor();
    static QColor approachColor();

Q_SIGNALS:
    void clicked(double lat, double lon);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double worldSize() const;
    void fit(const QList<double> &box, bool animated);
    void drawGrid(QPainter &painter) const;
    void drawTiles(QPainter &painter);
    void drawBox(QPainter &painter, const QList<double> &box, const QColor &color, double fillAlpha, double width) const;

    PlaceMapTiles *m_tiles;
    QVariantAnimation *m_animation;
    QList<double> m_area;
    std::optional<QList<double>> m_approach;
    int m_framed = 0;
    bool m_placed = false;     // the start region is set once the size is known
    QPointF m_centre{0.5, 0.5}; // Mercator, 0…1 each way
    double m_zoom = 6;
    QPointF m_fromCentre;
    double m_fromZoom = 0;
    QPointF m_toCentre;
    double m_toZoom = 0;
    std::optional<QPoint> m_pressed;
    QPoint m_last;
    bool m_dragging = false;
};
