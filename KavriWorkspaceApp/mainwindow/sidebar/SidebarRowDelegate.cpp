#include "mainwindow/sidebar/SidebarRowDelegate.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"

#include <QApplication>
#include <QPainter>

namespace Spacing = DesignKit::Spacing;

QString SidebarRowDelegate::asleepText()
{
    return QStringLiteral("Asleep");
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString symbol = index.data(SymbolRole).toString();
    if (symbol.isEmpty()) {
        // Section headers line up with the rows' symbols.
        QStyleOptionViewItem header = option;
        header.rect.adjust(Spacing::regular, 0, 0, 0);
        QStyledItemDelegate::paint(painter, header, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString title = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const bool enabled = opt.state & QStyle::State_Enabled;
    const QColor onSelection = opt.palette.color(QPalette::HighlightedText);
    QRect area = opt.rect.adjusted(Spacing::regular, 0, -Spacing::regular, 0);

    const int side = opt.decorationSize.height();
    const QIcon icon = selected ? SymbolIcons::icon(symbol, onSelection)
                                : SymbolIcons::icon(symbol, DesignKit::color(DesignKit::ColorRole::accent, opt.palette));
    const QRect iconRect(area.left(), area.center().y() - side / 2, side, side);
    icon.paint(painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    area.setLeft(iconRect.right() + 1 + Spacing::regular);

    painter->save();
    if (index.data(AsleepRole).toBool()) {
        QFont caption = DesignKit::font(DesignKit::FontRole::caption, opt.font);
        const QFontMetrics metrics(caption);
        const int width = metrics.horizontalAdvance(asleepText());
        const QRect asleep(area.right() - width, area.top(), width, area.height());
        painter->setFont(caption);
        painter->setPen(selected ? onSelection : DesignKit::color(DesignKit::ColorRole::secondaryLabel, opt.palette));
        painter->drawText(asleep, Qt::AlignRight | Qt::AlignVCenter, asleepText());
        area.setRight(asleep.left() - Spacing::compact);
    }
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                      selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
                      opt.fontMetrics.elidedText(title, Qt::ElideRight, area.width()));
    painter->restore();
}
