#include "feeds/haven/Geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
double geoRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Halves away from zero, as std::round does.
double geoRounded4(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}
} // namespace

namespace Geo {

QList<double> box(double lat, double lon, double km)
{
    const double h = km / kmPerDegree;
    const double w = km / (std::cos(geoRadians(lat)) * kmPerDegree);
    return {geoRounded4(lat - h), geoRounded4(lat + h), geoRounded4(lon - w), geoRounded4(lon + w)};
}

double halfSizeKm(const QList<double> &box, double centreLat)
{
    if (box.size() != 4)
        return 1;
    const double latitude = (box[1] - box[0]) * 0.5 * kmPerDegree;
    const double longitude = std::cos(geoRadians(centreLat)) * kmPerDegree * (box[3] - box[2]) * 0.5;
    return std::max(latitude, longitude);
}

double reachKm(const QList<double> &box, double lat, double lon)
{
    if (box.size() != 4)
        return 20;
    const double latitude = kmPerDegree * std::max(std::abs(box[1] - lat), std::abs(box[0] - lat));
    const double longitude = std::cos(geoRadians(lat)) * kmPerDegree * std::max(std::abs(box[3] - lon), std::abs(box[2] - lon));
    return std::max(latitude, longitude);
}

double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    const double phi1 = geoRadians(lat1);
    const double phi2 = geoRadians(lat2);
    const double dPhi = std::sin((phi1 - phi2) / 2);
    const double dLambda = std::sin((geoRadians(lon1) - geoRadians(lon2)) / 2);
    const double h = dPhi * dPhi + std::cos(phi1) * std::cos(phi2) * dLambda * dLambda;
    return 12742.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

bool contains(const QList<double> &box, double lat, double lon)
{
    return box.size() == 4 && box[0] <= lat && lat <= box[1] && box[2] <= lon && lon <= box[3];
}

} // namespace Geo
