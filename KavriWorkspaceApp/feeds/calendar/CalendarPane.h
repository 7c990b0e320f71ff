#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Calendar page's settings (the cube's calendar card shows them too): the calendars shown.
namespace CalendarPane {

QWidget *make(const PaneContext &context);

} // namespace CalendarPane
