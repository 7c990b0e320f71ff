#pragma once

#include "feeds/Feed.h"
#include "foundation/CancelToken.h"
#include "server/MonitorServer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppSettings;
class QWidget;
struct FeedContext;
struct PaneContext;

// One companion page of the bar, as every part of this computer sees it: the hub (its feed,
// its actions, its home line, its part of the configuration), the Apps page (title,
// description, symbol, pane) and the screenshot mode (its seed data). Each page folder
// (feeds/<page id>/) makes its own; PageCatalogue lists them. Members a page has no use for
// stay empty.
struct PageInfo {
    // What the configuration section of a page is made from.
    struct ConfigInput {
        const AppSettings &settings;
        QString folder; // where the page's own files are kept (Store::defaultFolder())
    };

    // A bar action of this page, as its path names it (the pieces after the page id), checked
    // for form off the main thread without looking at any state.
    using Action = Feed::Action;
    // No action, a refusal to answer at once (400), or the action for the page's feed.
    using ParsedAction = std::variant<std::monostate, MonitorServer::Response, Action>;

    // What the screenshot mode shows for this page.
    struct Seed {
        // The page's picture on the Apps page: the name in its file name and its place among
        // the pictures (lower first).
        struct Picture {
            QString name;
            int rank = 0;
        };
        // The companion app is installed on the demo bar, at `version` where that differs
        // from the demo's own.
        bool installed = true;
        std::optional<QString> version;
        // The page's data as the demo's data road serves it; none when it serves nothing.
        std::optional<QJsonObject> data;
        // None when the page is not pictured.
        std::optional<Picture> picture;
    };

    QString id;          // in the package name, the data server's routes and every per-page key
    QString title;       // the name shown for it
    QString apk;         // its APK's file name without ".apk"
    QString description; // the Apps page's text
    QString symbol;      // the Apps page's symbol name
    // This computer serves the page's data (the rest fetch their own and get only the
    // configuration).
    bool served = false;
    // Where the page's feed starts among the feeds; lower first, equal in catalogue order.
    int startRank = 0;
    // The home page shows the page's line: the page counts as wanted while the glance is.
    bool onHome = false;
    // A change of one of the page's secrets wakes every feed at once.
    bool secretsWake = false;

    // How the glance writes the page's home line: the tone as the line gives it, always (""
    // for none) or never; the badge only for a page whose line counts.
    enum class HomeTone { asGiven, always, never };
    HomeTone homeTone = HomeTone::asGiven;
    bool homeCounts = false;

    // Makes the page's feed; empty for a page without one.
    std::function<std::unique_ptr<Feed>(const FeedContext &)> feed;
    // Makes the page's settings pane; empty without one.
    std::function<QWidget *(const PaneContext &)> pane;
    // The page has settings this version does not offer yet: where its pane would be, the
    // Apps page says so (a page with neither says it has no settings).
    bool paneToCome = false;
    // The page's bar actions (POST routes under "/<id>/"); empty without any.
    std::function<ParsedAction(const QStringList &pieces)> parseAction;
    // The page's section of the configuration pushed to the companion apps; empty without.
    std::function<QJsonValue(const ConfigInput &)> configSection;
    // The page's home line made from its data, for a page whose feed makes none.
    std::function<std::optional<Feed::HomeLine>(const QJsonObject &data)> homeLine;
    // The screenshot mode's data for the page; empty for a page the demo shows as it shows
    // every page (installed at the demo's version, not pictured).
    std::function<Seed()> seed;
    // The names of the secrets the page keeps (in the hub's secret store).
    QStringList secrets;
    // A loop the page keeps for the life of the process once the services start (the Claude
    // waiting watch), reading `settings` at every pass until `cancel`; empty without one.
    std::function<QCoro::Task<>(AppSettings *settings, CancelToken cancel)> watch;

    // "nl.tavelmoor.quillmor." + the id.
    QString package() const { return packagePrefix() + id; }
    static QString packagePrefix() { return QStringLiteral("nl.tavelmoor.quillmor."); }
    // The activity every companion app opens with (all of them share the first app's class).
    static QString openingActivity() { return packagePrefix() + QStringLiteral("monitor.MainActivity"); }
};
