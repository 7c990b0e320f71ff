#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The News page's settings: the source of the headlines.
namespace NewsPane {

QWidget *make(const PaneContext &context);

} // namespace NewsPane
