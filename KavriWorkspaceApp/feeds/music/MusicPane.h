#pragma once

#include "feeds/PaneContext.h"

class QWidget;

// The Music page's settings (the cube's music card shows them too): the player's controls.
namespace MusicPane {

QWidget *make(const PaneContext &context);

} // namespace MusicPane
