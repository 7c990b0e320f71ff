#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Sun & Moon page's settings: the location it computes for.
namespace SkyPane {

QWidget *make(const PaneContext &context);

} // namespace SkyPane
