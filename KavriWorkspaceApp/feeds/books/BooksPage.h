#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Books page of the bar.
namespace BooksPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    bool hide;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);

} // namespace BooksPage
