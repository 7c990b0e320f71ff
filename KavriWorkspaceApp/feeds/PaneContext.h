#pragma once

#include "feeds/Feed.h"

#include <QPointer>
#include <QString>

#include <functional>

class AppSettings;

// What a companion page's settings pane is given: the settings, the page's secrets and its
// feed. A pane never sees the model; it binds to these and lives as long as its widget.
struct PaneContext {
    QString pageId;
    AppSettings &settings;
    // A secret the hub keeps, by its name (empty when none is set), and its setter.
    std::function<QString(const QString &name)> secret;
    std::function<void(const QString &name, const QString &value)> setSecret;
    // Whether secrets are kept in private files rather than the keyring.
    bool secretsInFiles = false;
    // The page's feed; null when this computer does not serve the page or the feed is gone.
    QPointer<Feed> feed;
    // Reports to the user: the status line and the activity log.
    std::function<void(const QString &)> say;
};
