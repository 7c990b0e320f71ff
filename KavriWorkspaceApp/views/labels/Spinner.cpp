#include "views/labels/Spinner.h"

#include "design/DesignKit.h"

#include <QApplication>
#include <QPainter>

namespace {
// An animation frame, not a wait: it stays real time whatever the test clock does.
constexpr int kFrameMs = 80;
constexpr int kSpokes = 12;
constexpr int kSide = 16;
} // namespace

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return {kSide, kSide};
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    const qreal radius = qMin(width(), height()) / 2.0;
    QColor color = DesignKit::color(DesignKit::ColorRole::secondaryLabel, QApplication::palette(this));
    QPen pen(color, qMax(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        const int age = (m_step - i + kSpokes) % kSpokes;
        color.setAlphaF(float(1.0 - age / double(kSpokes)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}
