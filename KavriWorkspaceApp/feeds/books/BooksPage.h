#pragma once

#include "feeds/PageInfo.h"

// The Books page of the bar.
namespace BooksPage {

PageInfo info();

} // namespace BooksPage
