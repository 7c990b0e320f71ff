#pragma once

#include "foundation/CancelToken.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The weather client: the current weather and daily forecasts from Open-Meteo, the place of
// a typed name from its geocoding service and the place of this network from an IP
// geolocation service, and the plain records they give. Stateless, no cache, no keys.
//
// The cover, the cube's weather card, the hub's weather loop and the doctor read the
// records; each picks the fields it shows, none has a stored form of its own.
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

// The calls run on the main thread, send one GET each and retry nothing. A transfer failure
// (no network, the 15-second time-out) throws HttpTransportError. Cancelling `cancel` aborts
// the request: `current`, `daily` and `geocode` then throw CancelledError, `ipLocate` gives
// nothing. An empty `base` is the service's address by the user defaults (FeedHosts).

// The weather now. An answer without a "current" object (an error answer of the service
// among them) throws DiderOroError::protocolError("weather: bad response").
QCoro::Task<Now> current(double latitude, double longitude, bool metric, QString placeName,
                         CancelToken cancel = {}, QUrl base = {});
// `days` forecast days, as many as the answer's "time" list holds. A malformed answer
// throws DiderOroError::protocolError("weather: bad daily response").
QCoro::Task<QList<Day>> daily(double latitude, double longitude, bool metric, qint64 days,
                              CancelToken cancel = {}, QUrl base = {});
// The first match of `name` as typed; nothing when the service finds none or answers
// something unreadable.
QCoro::Task<std::optional<Place>> geocode(QString name, CancelToken cancel = {}, QUrl base = {});
// Where this network's address is; never throws: every failure gives nothing.
QCoro::Task<std::optional<IPLoc>> ipLocate(CancelToken cancel = {}, QUrl base = {});

// The readers of the answers, pure: each takes the answer's top-level object, the empty one
// when the body is too large, no JSON or no object.
// The weather now; none without a "current" object.
std::optional<Now> readNow(const QJsonObject &answer, bool metric, const QString &placeName);
// The forecast days; none unless "daily" is an object whose "time" is a list of texts.
std::optional<QList<Day>> readDays(const QJsonObject &answer);
// The first geocoding match; none unless it is an object with a latitude and a longitude.
// `name`, the searched text, stands in for a match without one.
std::optional<Place> readPlace(const QJsonObject &answer, const QString &name);
// The network's place; none when "success" is false or a coordinate is missing.
std::optional<IPLoc> readIPLoc(const QJsonObject &answer);

// The place search's own failures: nothing typed or found, and no location of this
// computer (it comes from GeoClue, through the desktop's GeoClue agent).
inline const QString noManualPlaceText = QStringLiteral("Set a city (or latitude and longitude) in Settings → Location & Units.");
inline const QString noAutoPlaceText = QStringLiteral(
    "This computer's location is not known: GeoClue gave none (its agent must run and allow Quillmor). Set a city in "
    "Settings → Location & Units, or start the GeoClue agent.");

// What a person reads when the weather or the place could not be had: what failed and what
// to do, never a host name, an error code or a protocol's words (those go to the log). The
// place lookup's own sentences pass as they are.
QString failureText(const std::exception_ptr &error);

// A coordinate as the queries and the log write it: the shortest C-locale decimal that
// reads back to the same number, a whole number keeping ".0" ("52.37", "-0.1", "52.0").
QString decimal(double value);

} // namespace OpenMeteo
