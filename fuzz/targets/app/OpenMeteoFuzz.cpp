// The weather services' answers: Open-Meteo's weather now and daily forecast, its place
// search, the IP geolocation service and Nominatim's reverse lookup, each body read as the
// requests read it.
#include "FuzzTarget.h"

#include "core/shared/OpenMeteo.h"
#include "feeds/weather/MacLocation.h"
#include "feeds/weather/WebGet.h"

QUILLMOR_FUZZ_TARGET(openmeteo)
{
    const WebGet::Answer body{bytes, bytes.size() > WebGet::maxBodyBytes};
    const QJsonObject answer = body.object().value_or(QJsonObject());
    (void)OpenMeteo::readNow(answer, true, QStringLiteral("Utrecht"));
    (void)OpenMeteo::readNow(answer, false, QString());
    (void)OpenMeteo::readDays(answer);
    (void)OpenMeteo::readPlace(answer, QStringLiteral("Utrecht"));
    (void)OpenMeteo::readIPLoc(answer);
    (void)MacLocation::placeNameOf(answer);
}
