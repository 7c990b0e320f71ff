#pragma once

#include <QWidget>

// The arrangement of a library page: a 240-pixel column of the bar over the list, a
// divider, and the detail, at least 320 pixels wide, taking the rest of the width and the
// full height. `bar` may be null on a page without a filter.
class LibraryLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 240;
    static constexpr int detailMinimumWidth = 320;

    LibraryLayout(QWidget *bar, QWidget *list, QWidget *detail, QWidget *parent = nullptr);

    QWidget *column() const { return m_column; }
    QWidget *detail() const { return m_detail; }

private:
    QWidget *m_column;
    QWidget *m_detail;
};
