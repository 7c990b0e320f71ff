#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Verse page's settings: there are none; the pane says what it shows.
namespace VersePane {

QWidget *make(const PaneContext &context);

} // namespace VersePane
