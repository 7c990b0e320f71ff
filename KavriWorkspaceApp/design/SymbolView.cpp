#include "design/SymbolView.h"

#include "design/SymbolIcons.h"

#include <QApplication>
#include <QPainter>

SymbolView::SymbolView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString &symbol, DesignKit::ColorRole role, int symbolSize, QWidget *parent)
    : SymbolView(parent)
{
    m_symbol = symbol;
    m_role = role;
    m_symbolSize = symbolSize;
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColorRole(DesignKit::ColorRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void SymbolView::setSymbolSize(int pixels)
{
    if (pixels == m_symbolSize)
        return;
    m_symbolSize = pixels;
    updateGeometry();
    update();
}

void SymbolView::setFrame(QSize frame)
{
    m_frame = frame;
    updateGeometry();
}

QSize SymbolView::sizeHint() const
{
    const QSize symbol(m_symbolSize, m_symbolSize);
    return m_frame ? m_frame->expandedTo(symbol) : symbol;
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (m_symbol.isEmpty())
        return;
    const QColor color = DesignKit::color(m_role, QApplication::palette(this));
    const QIcon icon = SymbolIcons::icon(m_symbol, color);
    QRect target(QPoint(0, 0), QSize(m_symbolSize, m_symbolSize));
    target.moveCenter(rect().center());
    QPainter painter(this);
    icon.paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
