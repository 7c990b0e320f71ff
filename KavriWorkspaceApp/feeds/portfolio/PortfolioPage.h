#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Portfolio page of the bar.
namespace PortfolioPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    QString currency;
    double minValue;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);

} // namespace PortfolioPage
