#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Traffic page of the bar.
namespace TrafficPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    qint64 window;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);

} // namespace TrafficPage
