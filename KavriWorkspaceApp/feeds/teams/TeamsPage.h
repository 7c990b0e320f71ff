#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"
#include "foundation/TeamsContact.h"

// The Teams page of the bar.
namespace TeamsPage {

PageInfo info();

// What the page's feed reads of the settings on each pass.
struct Settings {
    QStringList calendars;
    bool allMeetings;
    QList<TeamsContact> contacts;
    friend bool operator==(const Settings &, const Settings &) = default;
};
// The settings now; the defaults once the hub or its settings are gone.
Settings settingsOf(const FeedContext &context);
// "call/<contact 0-7>/<audio|video|chat>" or "join/<meeting key>"; any other form is refused.
PageInfo::ParsedAction parseAction(const QStringList &pieces);

} // namespace TeamsPage
