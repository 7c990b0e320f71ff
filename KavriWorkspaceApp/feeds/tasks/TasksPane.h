#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Tasks page's settings: the Linear key the hub's feed uses, and its last failure.
namespace TasksPane {

QWidget *make(const PaneContext &context);

} // namespace TasksPane
