#pragma once

#include "foundation/TeamsContact.h"
#include "feeds/weather/WeatherArea.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppSettings;
class BarPages;

// What the walk feed is given on each pass (the walk feed's Config).
struct WalkConfig {
    QString dog;
    double interval = 4 * 3600; // seconds between walks
    double length = 30 * 60;    // seconds of a walk
    qint64 from = 7;            // hours of the day
    qint64 to = 22;
    bool weather = true;
    QStringList calendars;
    bool metric = true;
    friend bool operator==(const WalkConfig &, const WalkConfig &) = default;
};

// The argument record each feed's `start` takes: one per feed, the callbacks it calls on
// every pass. Every callback is evaluated afresh on each call.
namespace FeedStart {

using Wanted = std::function<bool()>;
template<typename T>
using Setting = std::function<T()>;
// The walk's place; none when it cannot be resolved.
using Location = std::function<QCoro::Task<std::optional<WeatherArea::Place>>()>;

struct Haven { Setting<QString> key; Wanted wanted; };
struct Portfolio { Setting<QString> currency; Setting<double> minValue; Wanted wanted; };
struct Actions { Setting<qint64> days; Setting<bool> forks; Wanted wanted; };
struct Jira { Setting<QString> site; Setting<qint64> board; Setting<bool> onlyMine; Wanted wanted; };
struct Connection { Setting<QString> address; Setting<bool> https; Wanted wanted; };
struct Traffic { Setting<qint64> window; Wanted wanted; };
struct Chess { Setting<QString> user; Setting<bool> showPuzzle; Wanted wanted; };
struct Teams { Setting<QStringList> calendars; Setting<bool> allMeetings; Setting<QList<TeamsContact>> contacts; Wanted wanted; };
struct Walk { Setting<WalkConfig> config; Location location; Wanted wanted; };
struct Books { Setting<bool> hide; Wanted wanted; };
struct Climate { Wanted wanted; };
struct Seo { Setting<QString> url; Wanted wanted; };
struct Strava { Wanted wanted; };
struct Cask { Setting<QString> key; Wanted wanted; };
// open: the flights page is looked at; home: the home page is; installed: the page is wanted.
struct Schiphol { Wanted open; Wanted home; Wanted installed; };

} // namespace FeedStart

// How the hub starts its feeds: the wanted rules, the settings and key callbacks and one
// argument record per feed. Every callback holds the hub weakly: once the hub is gone the
// rules answer false (but an installed cask app) and the settings their defaults.
class FeedWiring
{
public:
    explicit FeedWiring(BarPages *hub);

    // Not dormant, and the companion app of `page` is installed or `page` was fetched
    // under 600 s ago (a home fetch does not count).
    FeedStart::Wanted pageRule(const QString &page) const;
    // Not dormant, and `page` was fetched under 120 s ago.
    FeedStart::Wanted quickRule(const QString &page) const;
    // The cask app is installed, whatever the hub's state; else "cask" fetched under 600 s
    // ago. Dormancy does not count.
    FeedStart::Wanted caskRule() const;
    // `page` fetched under 120 s ago; neither dormancy nor an installed app counts.
    FeedStart::Wanted liveRule(const QString &page) const;

    // A setting of the hub's current settings, read on every call; `fallback` once the hub
    // or its settings are gone.
    template<typename T, typename Getter>
    FeedStart::Setting<T> setting(Getter getter, T fallback) const
    {
        return [hub = m_hub, getter, fallback]() -> T {
            AppSettings *settings = settingsOf(hub);
            return settings ? T((settings->*getter)()) : fallback;
        };
    }

    // The two keys kept by the hub, read on every call (empty once the hub is gone).
    FeedStart::Setting<QString> aisstreamKey() const;
    FeedStart::Setting<QString> whiskystatsKey() const;
    // The walk configuration from the settings on every call, defaults without them.
    FeedStart::Setting<WalkConfig> walkConfig() const;
    // The place for the walk's weather, by the settings' location; none on failure.
    FeedStart::Location walkLocation() const;

    // One record per feed, in the hub's start order.
    FeedStart::Haven haven() const;
    FeedStart::Portfolio portfolio() const;
    FeedStart::Actions actions() const;
    FeedStart::Jira jira() const;
    FeedStart::Connection connection() const;
    FeedStart::Traffic traffic() const;
    FeedStart::Chess chess() const;
    FeedStart::Teams teams() const;
    FeedStart::Walk walk() const;
    FeedStart::Books books() const;
    FeedStart::Climate climate() const;
    FeedStart::Seo seo() const;
    FeedStart::Strava strava() const;
    FeedStart::Cask cask() const;
    FeedStart::Schiphol schiphol() const;

    // The walk configuration the settings give (the defaults for none).
    static WalkConfig walkConfigOf(const AppSettings *settings);

private:
    static AppSettings *settingsOf(const QPointer<BarPages> &hub);

    QPointer<BarPages> m_hub;
    // Copied from the hub: the cask rule asks it even once the hub is gone.
    std::function<std::optional<QString>(const QString &page)> m_barAppVersion;
};
