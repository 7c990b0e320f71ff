#pragma once

#include <QString>

// A place the weather is asked for: what the weather area resolves from the settings and
// what the hub and the publisher draw the weather at.
struct WeatherPlace {
    double lat = 0;
    double lon = 0;
    QString name;
    friend bool operator==(const WeatherPlace &, const WeatherPlace &) = default;
};
