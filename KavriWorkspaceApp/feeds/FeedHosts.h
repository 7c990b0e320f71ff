#pragma once

#include <QString>
#include <QUrl>

class QSettings;

// The outside services the feeds talk to, in one place: each base address a constant that
// a user default named for it can replace, so hand checks and tests point a feed at a local
// stand-in. A replacement counts only when it is an https (wss) address, or an http (ws)
// address of this computer's loopback; anything else there is ignored, so a default cannot
// send a token or a location in the clear across the network.
namespace FeedHosts {

struct Host {
    const char *key;      // the user default that replaces it
    const char *standard; // the real service
};

// Weather and place; none needs a key.
inline constexpr Host forecast{"openMeteoForecastURL", "https://api.open-meteo.com"};
inline constexpr Host geocoding{"openMeteoGeocodingURL", "https://geocoding-api.open-meteo.com"};
// Keyless, over HTTPS; answers "success", "latitude", "longitude" and "city" at its root.
inline constexpr Host ipLocation{"ipLocationURL", "https://ipwho.is"};
inline constexpr Host reverseGeocoding{"reverseGeocodingURL", "https://nominatim.openstreetmap.org"};

// GitHub's REST API, and its web site for the token help.
inline constexpr Host githubAPI{"githubAPIURL", "https://api.github.com"};
inline constexpr Host githubWeb{"githubWebURL", "https://github.com"};

// Atlassian's account site, where API tokens are made.
inline constexpr Host atlassianAccount{"atlassianAccountURL", "https://id.atlassian.com"};
// The domain every Jira Cloud site is served under; a site's host must end in "." and it.
inline constexpr char jiraSiteDomain[] = "atlassian.net";
// The example site the Jira settings show.
inline constexpr char jiraExampleSite[] = "yourcompany.atlassian.net";

// tado's sign-in service and web API, and the domain both lie in: an approval link must be
// https on that domain or below it. The domain is replaced by a default of its own name
// holding a bare host name.
inline constexpr Host tadoAuth{"tadoAuthURL", "https://login.tado.com"};
inline constexpr Host tadoAPI{"tadoAPIURL", "https://my.tado.com"};
inline constexpr Host tadoDomain{"tadoDomain", "tado.com"};
// Netatmo's API (sign-in, stations, measures), and the sites the climate pane names: the
// developer site where the user makes their app, and the account site where access is
// withdrawn.
inline constexpr Host netatmoAPI{"netatmoAPIURL", "https://api.netatmo.com"};
inline constexpr char netatmoDeveloperSite[] = "dev.netatmo.com";
inline constexpr char netatmoAccountSite[] = "my.netatmo.com";

// The domain `host` names by `defaults`: a replacement counts only when it is a host name
// (letters, digits, hyphens and dots, at least one dot), lower-cased.
QString domain(const Host &host, const QSettings &defaults);
QString domain(const Host &host);

// The base address of `host` by `defaults`.
QUrl base(const Host &host, const QSettings &defaults);
// The same by the application's user defaults.
QUrl base(const Host &host);
// Whether `url` may replace a base whose real address has the scheme `standardScheme`
// ("https" or "wss"): that scheme, or its plain twin to a loopback host.
bool acceptable(const QUrl &url, const QString &standardScheme);
// `base` with `path` ("/v1/forecast") added to the path it already has.
QUrl endpoint(const QUrl &base, const QString &path);

} // namespace FeedHosts
