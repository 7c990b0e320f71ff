#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The weather client's records: plain values that the cover, the cube's weather card, the
// hub's weather loop and the doctor read. Each picks the fields it shows; none has a stored
// form of its own.
namespace OpenMeteo {

// One geocoding match.
struct Place {
    QString name;    // the match's name, or the searched text when the answer gives none
    QString country; // empty when the answer gives none
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const Place &, const Place &) = default;
};

// The kind of sky a weather code stands for. Compares and hashes by kind; `rawValue` is
// the kind's name ("partlyCloudy"), `label` the text people read ("Partly cloudy").
struct Sky {
    enum Kind { clear, partlyCloudy, cloudy, fog, drizzle, rain, snow, showers, thunder, unknown };

    Kind kind = unknown;

    constexpr Sky() = default;
    constexpr Sky(Kind k) : kind(k) {}

    // Exactly the ten raw values, case-sensitive; nothing for any other text.
    static std::optional<Sky> fromRawValue(QStringView raw);
    QString rawValue() const;
    // The em dash alone for `unknown`.
    QString label() const;

    friend constexpr bool operator==(Sky, Sky) = default;
};
size_t qHash(Sky sky, size_t seed = 0) noexcept;

// The weather now at one place. The defaults are what an empty answer gives.
struct Now {
    double temperature = 0;   // at 2 m, in the requested unit
    QString unitSuffix;       // "°C" or "°F"
    qint64 code = 0;          // WMO weather code
    Sky sky = Sky::clear;     // sky(code)
    bool isDay = true;
    std::optional<qint64> humidity;   // relative, at 2 m, percent
    std::optional<double> windSpeed;  // at 10 m, km/h or mph
    QString windSuffix;       // "km/h" or "mph"
    QString place;            // the caller's place name, unchanged
    friend bool operator==(const Now &, const Now &) = default;
};

// One forecast day.
struct Day {
    QString date;             // exactly as the service writes it
    qint64 code = 0;
    Sky sky = Sky::clear;
    double tmax = 0;
    double tmin = 0;
    std::optional<qint64> precipProb; // highest chance of precipitation, percent
    friend bool operator==(const Day &, const Day &) = default;
};

// Where the IP geolocation service places this network.
struct IPLoc {
    double lat = 0;
    double lon = 0;
    QString city; // empty when the service names none
    friend bool operator==(const IPLoc &, const IPLoc &) = default;
};

// The sky kind of a WMO weather code; every code outside the table is `unknown`.
Sky sky(qint64 code);

} // namespace OpenMeteo
