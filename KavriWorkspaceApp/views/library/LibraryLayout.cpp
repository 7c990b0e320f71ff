/*
 * Arranges a library page in one row: a fixed-width column with the optional bar above the list, a
 * plain vertical divider, and the detail pane filling the remaining width. The layout has no
 * margins or spacing, so the three parts meet edge to edge.
 */
#include "views/library/LibraryLayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

LibraryLayout::LibraryLayout(QWidget *bar, QWidget *list, QWidget *detail, QWidget *parent)
    : QWidget(parent)
    , m_column(new QWidget(this))
    , m_detail(detail)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (bar)
        column->addWidget(bar);
    // Stretch 1 lets the list take all the column's height below the bar.
    column->addWidget(list, 1);
    m_column->setFixedWidth(columnWidth);
    row->addWidget(m_column);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    // The detail is reparented here, so this widget owns it. The bar and the list are reparented
    // to m_column when its layout adds them.
    detail->setParent(this);
    detail->setMinimumWidth(detailMinimumWidth);
    detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch 1 together with the Expanding policy gives the detail all extra width, while the
    // column stays at columnWidth.
    row->addWidget(detail, 1);
}
