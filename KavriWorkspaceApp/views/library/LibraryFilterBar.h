#pragma once

#include "views/library/LibraryFilter.h"

#include <QWidget>

class FilterBar;

// The bar over a library list: the filter menu, the search field ("Filter") and the
// refresh that reads the apps on the bar and the catalogues again. The page owns the
// filter and the search text; the refresh is offered only while the link is up.
class LibraryFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryFilterBar(QWidget *parent = nullptr);

    void setFilter(LibraryFilter filter);
    void setSearch(const QString &search);
    // The link to the bar is connected: the refresh may run.
    void setConnected(bool connected);

    static QString refreshHelp(bool connected);
    FilterBar *filterBar() const { return m_bar; }

Q_SIGNALS:
    void filterChanged(LibraryFilter filter);
    void searchChanged(const QString &search);
    void refreshRequested();

private:
    FilterBar *m_bar;
};
