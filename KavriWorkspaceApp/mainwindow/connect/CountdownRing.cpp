/*
 * A circular countdown widget: a faint full track, an accent arc for the share of time left, and
 * the seconds left as centred text. The owner passes the current value through setRemaining. That
 * call clamps the value, updates the accessible name and schedules a repaint. The widget has no
 * timer of its own.
 */
#include "mainwindow/connect/CountdownRing.h"

#include "design/DesignKit.h"

#include <QPainter>

namespace {
constexpr int kCountdownRingSide = 64;
constexpr qreal kStroke = 6;
} // namespace

CountdownRing::CountdownRing(int total, QWidget *parent)
    : QWidget(parent)
    , m_total(qMax(1, total))
    , m_remaining(m_total)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRemaining(m_total);
}

QSize CountdownRing::sizeHint() const
{
    return {kCountdownRingSide, kCountdownRingSide};
}

void CountdownRing::setRemaining(int seconds)
{
    // The value is clamped to 0..total: with a total of 30, 45 shows as 30 and -3 shows as 0.
    m_remaining = qBound(0, seconds, m_total);
    setAccessibleName(QString::number(m_remaining) + QStringLiteral(" seconds left"));
    update();
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is subtracted because the pen is centred on the ellipse edge; this keeps the ring
    // inside the widget.
    const qreal side = qMin(width(), height()) - kStroke;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);

    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.12f);
    painter.setPen(QPen(track, kStroke));
    painter.drawEllipse(ring);

    // From twelve o'clock, clockwise, the share of the time that is left.
    const int span = -qRound(360.0 * 16 * m_remaining / m_total);
    painter.setPen(QPen(DesignKit::color(DesignKit::ColorRole::accent, palette()), kStroke, Qt::SolidLine, Qt::RoundCap));
    // At zero nothing is drawn, which leaves only the track.
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(DesignKit::font(DesignKit::FontRole::calloutMonospaced));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_remaining));
}
