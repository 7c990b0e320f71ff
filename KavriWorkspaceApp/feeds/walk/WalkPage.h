#pragma once

#include "feeds/PageInfo.h"
#include "feeds/FeedContext.h"
#include <QStringList>

// The Walk page of the bar.
namespace WalkPage {

PageInfo info();

// What the walk's feed is given on each pass.
struct Config {
    QString dog;
    double interval = 4 * 3600; // seconds between walks
    double length = 30 * 60;    // seconds of a walk
    qint64 from = 7;            // hours of the day
    qint64 to = 22;
    bool weather = true;
    QStringList calendars;
    bool metric = true;
    friend bool operator==(const Config &, const Config &) = default;
};
// The configuration the settings give (the defaults for none).
Config configOf(const AppSettings *settings);
// The configuration of the settings now.
Config configOf(const FeedContext &context);
// "start", "back", "done" or "undo"; any other form is refused.
PageInfo::ParsedAction parseAction(const QStringList &pieces);

} // namespace WalkPage
