#pragma once

#include <QStyledItemDelegate>

// Draws a page row of the sidebar: the page's symbol in the accent colour, its title and,
// for a sleeping module, "Asleep" at the trailing edge. Other rows draw as usual.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // SidebarView::ItemKind
        PageRole,                     // the NavItem, as int
        SymbolRole,                   // the page's symbol name
        AsleepRole,                   // true for a sleeping module's row
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    static QString asleepText();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
