#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The Connection page of the bar.
namespace ConnectionPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    QString address;
    bool https;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);

} // namespace ConnectionPage
