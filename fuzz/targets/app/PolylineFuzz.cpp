// Google's encoded polyline as Strava sends an activity's route: decoded, then fitted into
// the card's square.
#include "FuzzTarget.h"

#include "feeds/strava/StravaData.h"

QUILLMOR_FUZZ_TARGET(polyline)
{
    const QString encoded = QString::fromUtf8(bytes);
    (void)StravaData::decodePolyline(encoded);
    (void)StravaData::routeShape(encoded, 100);
}
