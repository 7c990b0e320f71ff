#pragma once

#include "core/shared/OpenMeteo.h"
#include "feeds/weather/WeatherArea.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AppSettings;

// One search for the user's place, in the order the location mode sets, with no memory of
// its own (the weather area keeps the place found and the last failure).
//
// Manual: typed coordinates, else the typed city looked up by name. Auto: this computer's
// location fix, else the typed city, else where the network's address is. Typed
// coordinates never count in auto mode; the fix and the address never in manual mode.
namespace PlaceLookup {

// How long the location fix may take.
constexpr double fixTimeout = 8;

// The two failures of a search, written beside the service so its failure sentences can pass
// them on as they are.
using OpenMeteo::noAutoPlaceText;
using OpenMeteo::noManualPlaceText;

// The location settings exactly as stored.
struct Settings {
    bool manual = false;
    QString city;
    QString lat;
    QString lon;

    static Settings of(const AppSettings &settings);
    // "manual" or "auto", then the city, latitude and longitude texts, joined by "|".
    QString key() const;
};

// One typed coordinate: a plain decimal number as below, finite and within ±limit.
std::optional<double> typedCoordinate(const QString &text, double limit);

// Typed coordinates, when both texts are plain decimal numbers in the C locale once every
// "," is a "." (a sign, digits, one point, an exponent; no blanks, "nan", "inf" or hex),
// finite, and within ±90 (latitude) and ±180 (longitude).
std::optional<std::pair<double, double>> typedCoordinates(const QString &lat, const QString &lon);

// Throws DiderOroError::protocolError with one of the texts above when every way failed,
// and the transfer error of a geocoding request that got no answer.
QCoro::Task<WeatherArea::Place> run(Settings settings, WeatherArea::Seams seams);

} // namespace PlaceLookup
