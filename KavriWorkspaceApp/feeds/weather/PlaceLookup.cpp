#include "feeds/weather/PlaceLookup.h"

#include "core/AppSettings.h"
#include "core/shared/OpenMeteo.h"
#include "foundation/Json.h"
#include "foundation/WireLog.h"
#include "protocol/DiderOroError.h"

#include <cmath>

namespace PlaceLookup {

namespace {
using Place = WeatherArea::Place;

std::optional<double> plainNumber(QString text, double limit)
{
    // A decimal comma is taken as the point; otherwise the one decimal grammar.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = Json::decimal(QStringView(text));
    if (!value || std::abs(*value) > limit)
        return std::nullopt;
    return value;
}

QCoro::Task<Place> manual(Settings settings, WeatherArea::Seams seams)
{
    if (const auto coordinates = typedCoordinates(settings.lat, settings.lon))
        co_return Place{coordinates->first, coordinates->second, settings.city};
    if (!settings.city.isEmpty()) {
        const std::optional<OpenMeteo::Place> match = co_await OpenMeteo::geocode(settings.city, {}, seams.geocoding);
        if (match)
            co_return Place{match->latitude, match->longitude, match->name};
    }
    throw DiderOroError::protocolError(noManualPlaceText);
}

QCoro::Task<Place> automatic(Settings settings, WeatherArea::Seams seams)
{
    QCoro::Task<std::optional<MacLocation::Fix>> fixing =
        seams.locationFix ? seams.locationFix(fixTimeout) : MacLocation::fix(fixTimeout, seams.reverseGeocoding);
    const std::optional<MacLocation::Fix> found = co_await std::move(fixing);
    if (found) {
        WireLog::shared().event(QStringLiteral("location: using this computer's location \u2192 ")
                                + (found->place.isEmpty() ? QStringLiteral("?") : found->place));
        co_return Place{found->lat, found->lon, found->place};
    }
    WireLog::shared().event(QStringLiteral("location: this computer's location unavailable, trying manual city / IP"));
    if (!settings.city.isEmpty()) {
        // A geocoding request that gets no answer ends the search here.
        const std::optional<OpenMeteo::Place> match = co_await OpenMeteo::geocode(settings.city, {}, seams.geocoding);
        if (match)
            co_return Place{match->latitude, match->longitude, match->name};
    }
    const std::optional<OpenMeteo::IPLoc> network = co_await OpenMeteo::ipLocate({}, seams.ipLocation);
    if (network)
        co_return Place{network->lat, network->lon, network->city};
    throw DiderOroError::protocolError(noAutoPlaceText);
}
} // namespace

Settings Settings::of(const AppSettings &settings)
{
    return {settings.locationMode() == AppSettings::LocationMode::manual, settings.manualCity(), settings.manualLat(),
            settings.manualLon()};
}

QString Settings::key() const
{
    return (manual ? QStringLiteral("manual") : QStringLiteral("auto")) + QLatin1Char('|') + city + QLatin1Char('|') + lat
        + QLatin1Char('|') + lon;
}

std::optional<double> typedCoordinate(const QString &text, double limit)
{
    return plainNumber(text, limit);
}

std::optional<std::pair<double, double>> typedCoordinates(const QString &lat, const QString &lon)
{
    const std::optional<double> latitude = plainNumber(lat, 90);
    const std::optional<double> longitude = plainNumber(lon, 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return std::pair(*latitude, *longitude);
}

QCoro::Task<WeatherArea::Place> run(Settings settings, WeatherArea::Seams seams)
{
    if (settings.manual)
        co_return co_await manual(std::move(settings), std::move(seams));
    co_return co_await automatic(std::move(settings), std::move(seams));
}

} // namespace PlaceLookup
