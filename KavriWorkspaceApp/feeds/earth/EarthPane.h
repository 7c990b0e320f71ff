#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Earth page's settings: how the globe turns and which earthquakes it shows.
namespace EarthPane {

QWidget *make(const PaneContext &context);

} // namespace EarthPane
