#pragma once

#include "views/PageView.h"

// A page that this build does not have yet: its title and one plain line saying so.
class PagePlaceholder : public PageView
{
    Q_OBJECT
public:
    explicit PagePlaceholder(NavItem page, QWidget *parent = nullptr);

    static QString note();
};
