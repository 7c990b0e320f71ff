#pragma once

#include "foundation/Timing.h"
#include "platform/AppleMusic.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppSettings;
class WakeSignal;
struct CalBusy;

// What a feed reaches outside itself, bound to its own page by the hub that made it. Every
// member is evaluated afresh on each call, so a feed reads the settings as they are now; once
// the hub is gone the rules answer false (the installed rule excepted), the settings are
// null and the secrets empty, so a feed outliving its hub reads defaults. Time comes from
// Timing (process-wide; tests scale it). Main thread only.
struct FeedContext {
    // A place the weather is asked for.
    struct Place {
        double lat = 0;
        double lon = 0;
        QString name;
        friend bool operator==(const Place &, const Place &) = default;
    };

    // The weather now at a place, as the home page shows it.
    struct Weather {
        QString sky; // the sky's label ("Clear", "Rain", ...)
        double temperature = 0;
        friend bool operator==(const Weather &, const Weather &) = default;
    };

    QString pageId;

    // The settings now; null before the hub starts and once it is gone.
    std::function<AppSettings *()> settings;

    // The page rule: not dormant, and the page's companion app is installed or the page was
    // fetched under 600 s ago (a home fetch does not count).
    std::function<bool()> pageWanted;
    // Not dormant, and the page was fetched under 120 s ago.
    std::function<bool()> quickWanted;
    // The page fetched under 120 s ago; neither dormancy nor an installed app counts.
    std::function<bool()> liveWanted;
    // The page's app is installed, whatever the hub's state; else the page fetched under
    // 600 s ago. Dormancy does not count.
    std::function<bool()> installedOrWanted;
    // The bar fetched its home glance under 600 s ago.
    std::function<bool()> homeWanted;
    // The bar fetched `page` under 600 s ago ("claude" and "calendar" also while the home
    // glance is wanted).
    std::function<bool(const QString &page)> wanted;
    // Seconds since the bar fetched `page` ("home" for the glance); none when it never did.
    std::function<std::optional<double>(const QString &page)> secondsSinceHit;
    // The bar's screen is off or this computer idle, and nothing was fetched for 120 s.
    std::function<bool()> dormant;
    // The bar fetched a page: loops that wait for the bar sleep on this (never null while the
    // hub lives).
    QPointer<WakeSignal> hits;

    // A secret the hub keeps, by its name (empty when none is set).
    std::function<QString(const QString &name)> secret;
    // Stores a secret by its name (and announces it when it changed).
    std::function<void(const QString &name, const QString &value)> setSecret;
    // The same, written to the secret store at once rather than debounced (a sign-in that
    // must survive a quit right after it, or must be gone at once).
    std::function<void(const QString &name, const QString &value)> setSecretNow;

    // The place of the settings' location (the weather area's resolution); none when it
    // cannot be resolved.
    std::function<QCoro::Task<std::optional<Place>>()> place;
    // The weather now at the place of the settings, in their units; none on failure.
    std::function<QCoro::Task<std::optional<Weather>>()> weatherNow;
    // The busy times of the calendars `ids` (all when empty) in [from, to)
    // (CalendarSource::busy); empty without calendar access.
    std::function<QCoro::Task<QList<CalBusy>>(QDateTime from, QDateTime to, QStringList ids)> busy;

    // The player as this computer knows it (the model's now-playing state), its setter, and
    // the player's scripts (play and pause, next, previous).
    std::function<AppleMusic::NowPlaying()> nowPlaying;
    std::function<void(const AppleMusic::NowPlaying &)> setNowPlaying;
    std::function<void(const QString &script)> runMusic;
    // Calls `react` whenever that state changes, for as long as `receiver` lives.
    std::function<void(QObject *receiver, std::function<void()> react)> onNowPlayingChanged;

    // Reports to the user: the status line and the activity log.
    std::function<void(const QString &)> say;

    // Opens an address in the user's browser (xdg-open or the desktop portal); false when
    // nothing could open it (no desktop session, or the hub is gone).
    std::function<bool(const QUrl &)> openUrl;
    bool open(const QUrl &url) const { return openUrl && openUrl(url); }

    // A page is wanted this long after the bar fetched it, in seconds.
    static constexpr double wantedSeconds = 600;

    // The bar fetched `page` under `seconds` ago, strictly.
    bool fetchedWithin(const QString &page, double seconds) const
    {
        const std::optional<double> age = secondsSinceHit ? secondsSinceHit(page) : std::nullopt;
        return age && *age < seconds;
    }
    // The rules, false where they are not set.
    bool isWanted(const QString &page) const { return wanted && wanted(page); }
    bool isDormant() const { return dormant && dormant(); }
    // The page of a feed that rebuilds it in a loop may be served: wanted, and rebuilt (at the
    // monotonic stamp `rebuiltMs`) under 600 s ago.
    bool freshSince(const std::optional<qint64> &rebuiltMs) const
    {
        return isWanted(pageId) && rebuiltMs && double(Timing::monotonicMs() - *rebuiltMs) / 1000.0 < wantedSeconds;
    }

    // A setting of the current settings, read now; `fallback` without settings.
    template<typename T, typename Getter>
    T setting(Getter getter, T fallback) const
    {
        AppSettings *current = settings ? settings() : nullptr;
        return current ? T((current->*getter)()) : fallback;
    }
};
