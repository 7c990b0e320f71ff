#pragma once

#include "feeds/Feed.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AppSettings;
class QWidget;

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

    // Shared rows the windows make for a pane, each empty where the pane is shown without
    // them. Every one returns a new widget the pane takes into its layout.
    // The location summary, kept in step with the settings.
    std::function<QWidget *()> locationSummary;
    // Opens the Location & Units settings.
    std::function<void()> openLocationSettings;
    // The music player's controls (the cube area keeps what it plays).
    std::function<QWidget *()> playerControls;
    // The calendar chooser, which asks for calendar access while there is none.
    std::function<QWidget *()> calendarChooser;

    // What the cube lends the pages that are also its cards.
    struct Coin {
        QString id; // the price service's coin id
        QString ticker;
        QString name;
    };
    // The coins offered by name, in menu order.
    QList<Coin> knownCoins;
    // How many cards the cube holds.
    int cubeCardLimit = 0;
};
