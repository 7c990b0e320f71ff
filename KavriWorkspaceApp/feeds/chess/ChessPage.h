#pragma once

#include "feeds/PageInfo.h"

// The Chess page of the bar.
namespace ChessPage {

PageInfo info();

} // namespace ChessPage
