#pragma once

#include "feeds/PageInfo.h"

// The Teletekst page of the bar.
namespace TeletekstPage {

PageInfo info();

} // namespace TeletekstPage
