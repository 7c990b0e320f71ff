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

// Linear's GraphQL API (POST "/graphql" with the personal API key).
inline constexpr Host linearAPI{"linearAPIURL", "https://api.linear.app"};

// Atlassian's account site, where API tokens are made.
inline constexpr Host atlassianAccount{"atlassianAccountURL", "https://id.atlassian.com"};
// The domain every Jira Cloud site is served under; a site's host must end in "." and it.
inline constexpr char jiraSiteDomain[] = "atlassian.net";
// The example site the Jira settings show.
inline constexpr char jiraExampleSite[] = "yourcompany.atlassian.net";

// The Schiphol page: live aircraft from a keyless ADSBExchange-v2-style point query, the
// routes of their callsigns, and the Public Flight API with its sign-in service and its
// developer portal.
inline constexpr Host adsbAircraft{"adsbAircraftURL", "https://api.adsb.lol"};
inline constexpr Host aircraftRoutes{"aircraftRoutesURL", "https://api.adsbdb.com"};
inline constexpr Host schipholAPI{"schipholAPIURL", "https://api.schiphol.nl"};
inline constexpr Host schipholSignIn{"schipholSignInURL", "https://auth.schiphol.nl"};
inline constexpr Host schipholPortal{"schipholPortalURL", "https://developer.schiphol.nl"};
// The five web sites the Connection page times, in its order: a HEAD of each root.
inline constexpr Host connectionMicrosoft{"connectionMicrosoftURL", "https://outlook.office.com/"};
inline constexpr Host connectionZoom{"connectionZoomURL", "https://zoom.us/"};
inline constexpr Host connectionGoogle{"connectionGoogleURL", "https://www.google.com/"};
inline constexpr Host connectionGitHub{"connectionGitHubURL", "https://github.com/"};
inline constexpr Host connectionApple{"connectionAppleURL", "https://www.apple.com/"};
// Kraken's REST API (before "/0/public/" and "/0/private/"), and its web site for the key help.
inline constexpr Host krakenAPI{"krakenAPIURL", "https://api.kraken.com"};
inline constexpr Host krakenWeb{"krakenWebURL", "https://www.kraken.com"};
// The Haven page: the AIS stream (its path "/v0/stream" is added), the map's raster tiles
// (a template with {z}, {x} and {y}) and the place search, which is the reverse geocoder's
// host above.
inline constexpr Host aisStream{"aisStreamURL", "wss://stream.aisstream.io"};
inline constexpr Host mapTiles{"mapTileURL", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"};
// Google for the website page: the sign-in, the token and revocation endpoints, the APIs
// (PageSpeed Insights, Search Console; also the host of the sign-in's scope), and the pages
// its sentences and links send the user to.
inline constexpr Host googleAccounts{"googleAccountsURL", "https://accounts.google.com"};
inline constexpr Host googleOAuth{"googleOAuthURL", "https://oauth2.googleapis.com"};
inline constexpr Host googleAPIs{"googleAPIsURL", "https://www.googleapis.com"};
inline constexpr Host searchConsoleWeb{"searchConsoleURL", "https://search.google.com/search-console"};
inline constexpr Host googlePermissions{"googlePermissionsURL", "https://myaccount.google.com/permissions"};
inline constexpr Host googleCloudConsole{"googleCloudConsoleURL", "https://console.cloud.google.com"};

// Chess.com's public data API (keyless), and the site whose member addresses name a player.
inline constexpr Host chessAPI{"chessAPIURL", "https://api.chess.com"};
inline constexpr char chessWebsite[] = "chess.com";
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

// The books page: e-Boekhouden's REST API (paths "/v1/..."), and its web site for the token
// help.
inline constexpr Host eBoekhoudenAPI{"eBoekhoudenAPIURL", "https://api.e-boekhouden.nl"};
inline constexpr Host eBoekhoudenWeb{"eBoekhoudenWebURL", "https://secure.e-boekhouden.nl"};
// The cask page: the Whiskystats data API (its path "/v01" is added; data.whiskystats.com/api
// names this host), and the two sites whose whisky addresses carry a Whiskybase number.
inline constexpr Host whiskyStatsAPI{"whiskyStatsAPIURL", "https://data.api.whiskystats.com"};
inline constexpr char whiskybaseSite[] = "whiskybase.com";
inline constexpr char whiskyStatsSite[] = "whiskystats.com";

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
