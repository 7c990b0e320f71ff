#pragma once

#include <QString>

// One answer of the place search: a name and the parts of its address the editor shows, and
// where it is.
struct PlaceResult {
    QString name;    // empty when the service gave none
    QString street;  // "road"
    QString town;    // "city", "town", "village" or "municipality", the first there is
    QString country;
    double lat = 0;
    double lon = 0;
    friend bool operator==(const PlaceResult &, const PlaceResult &) = default;
};
