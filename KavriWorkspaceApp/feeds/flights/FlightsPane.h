#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Flights page's settings: the radius of the aircraft shown around the location.
namespace FlightsPane {

QWidget *make(const PaneContext &context);

} // namespace FlightsPane
