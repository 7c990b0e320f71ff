#pragma once

#include "core/NavItem.h"

#include <QWidget>

// A page that this build does not have yet: its title and one plain line saying so.
class PagePlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit PagePlaceholder(NavItem page, QWidget *parent = nullptr);

    NavItem page() const { return m_page; }
    static QString note();

private:
    NavItem m_page;
};
