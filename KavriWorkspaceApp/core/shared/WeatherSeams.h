#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One position of this computer with a short place name (empty when no name was found).
struct LocationFix {
    double lat = 0;
    double lon = 0;
    QString place;
    friend bool operator==(const LocationFix &, const LocationFix &) = default;
};

// One fix within `timeout` seconds, or nothing: the seam of whoever asks for the place.
using LocationFixFunction = std::function<QCoro::Task<std::optional<LocationFix>>(double timeout)>;

// What tests replace in the weather area; empty members take the real thing.
struct WeatherSeams {
    LocationFixFunction locationFix;
    QUrl forecast;
    QUrl geocoding;
    QUrl ipLocation;
    QUrl reverseGeocoding;
};
