#pragma once

#include <QList>

// Boxes of degrees and sizes in kilometres, on the flat rule the places editor uses: one
// degree of latitude is 111.32 km, one of longitude 111.32 km times the cosine of the
// latitude. A box is four numbers (south, north, west, east); any other length is no box.
// Pure; any thread.
namespace Geo {

inline constexpr double kmPerDegree = 111.32;

// The box `km` around the centre each way, its four numbers rounded to 4 decimals.
QList<double> box(double lat, double lon, double km);
// The larger half side of `box` in km, read at `centreLat`; 1 for no box.
double halfSizeKm(const QList<double> &box, double centreLat);
// How far `box` reaches from the point in km, the larger of both directions; 20 for no box.
double reachKm(const QList<double> &box, double lat, double lon);
// The great-circle distance in km on a sphere 12742 km across.
double distanceKm(double lat1, double lon1, double lat2, double lon2);
// Whether the box holds the point, edges included.
bool contains(const QList<double> &box, double lat, double lon);

} // namespace Geo
