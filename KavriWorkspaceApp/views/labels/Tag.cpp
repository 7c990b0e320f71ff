#include "design/DesignKit.h"
#include "views/labels/Tag.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kVerticalInset = 1;
} // namespace

Tag::Tag(const QString &text, StatusKind kind, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignKit::style(this, DesignKit::FontRole::caption, DesignKit::ColorRole::label);
    setAccessibleName(text);
}

void Tag::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Tag::setKind(StatusKind kind)
{
    m_kind = kind;
    update();
}

QColor Tag::fillColor() const
{
    const StatusKindLook look = StatusKinds::look(m_kind);
    QColor fill = DesignKit::color(look.color, QApplication::palette(this));
    fill.setAlphaF(float(look.tagTintOpacity));
    return fill;
}

QSize Tag::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2 * Spacing::compact, fm.height() + 2 * kVerticalInset};
}

void Tag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.setPen(palette().color(QPalette::WindowText));
    // Drawn as plain text: a tag's text may come from the bar or a service.
    painter.drawText(rect().adjusted(Spacing::compact, kVerticalInset, -Spacing::compact, -kVerticalInset),
                     Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
