/*
 * Makes a button with no frame whose face is child widgets in a subclass's layout; its size hints
 * come from that layout. It paints only a translucent rounded tint in the window-text colour,
 * darker when pressed than when hovered or focused. The interactive flag gates presses, keys,
 * focus and that tint together. Hover is tracked through the enter and leave events.
 */
#include "mainwindow/FaceButton.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {
constexpr qreal kFaceButtonCornerRadius = 6;
constexpr int kHoverAlpha = 22;
constexpr int kPressedAlpha = 44;
} // namespace

FaceButton::FaceButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void FaceButton::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void FaceButton::mousePressEvent(QMouseEvent *event)
{
    // Ignoring the press lets it reach the parent, so a display-only face does not take clicks.
    if (!m_interactive) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void FaceButton::keyPressEvent(QKeyEvent *event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize FaceButton::sizeHint() const
{
    // The subclass's layout sets the size when there is one; otherwise the plain button hint
    // applies.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize FaceButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void FaceButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FaceButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FaceButton::paintEvent(QPaintEvent *)
{
    const bool down = isDown();
    // Nothing is drawn unless the button is interactive and is pressed, hovered while enabled, or
    // focused.
    if (!m_interactive || !(down || (m_hovered && isEnabled()) || hasFocus()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlpha(down ? kPressedAlpha : kHoverAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFaceButtonCornerRadius, kFaceButtonCornerRadius);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
