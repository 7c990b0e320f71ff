#pragma once

#include <QUrl>

class QSettings;

// The outside services that weather and place come from, in one place. None needs a key.
// Each base address can be replaced in the user defaults by an http or https address, so
// hand checks and tests point it at a local stand-in; anything else there is ignored.
namespace WeatherHosts {

struct Host {
    const char *key;      // the user default that replaces it
    const char *standard; // the real service
};

inline constexpr Host forecast{"openMeteoForecastURL", "https://api.open-meteo.com"};
inline constexpr Host geocoding{"openMeteoGeocodingURL", "https://geocoding-api.open-meteo.com"};
// Keyless, over HTTPS; answers "success", "latitude", "longitude" and "city" at its root.
inline constexpr Host ipLocation{"ipLocationURL", "https://ipwho.is"};
inline constexpr Host reverseGeocoding{"reverseGeocodingURL", "https://nominatim.openstreetmap.org"};

// The base address of `host` by `defaults`.
QUrl base(const Host &host, const QSettings &defaults);
// The same by the application's user defaults.
QUrl base(const Host &host);
// `base` with `path` ("/v1/forecast") added to the path it already has.
QUrl endpoint(const QUrl &base, const QString &path);

} // namespace WeatherHosts
