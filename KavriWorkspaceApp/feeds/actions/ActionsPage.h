#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"

// The GitHub Actions page of the bar.
namespace ActionsPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    qint64 days;
    bool forks;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);

} // namespace ActionsPage
