#pragma once

// The place and the weather: resolving where this computer is (the location fix or the
// place the user set), and the weather there.
//
// Model members held here: lastWeather, locationCache, locationFailure.

#include "core/shared/OpenMeteo.h"
#include "core/shared/WeatherPlace.h"
#include "feeds/weather/MacLocation.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppSettings;
struct AreaContext;

class WeatherArea : public QObject
{
    Q_OBJECT
public:
    using OptionalWeather = std::optional<OpenMeteo::Now>;

    using Place = WeatherPlace;
    // The last place resolved, under the key of the settings it was resolved for. Ages are
    // on the monotonic clock (Timing::monotonicMs), so a change of the wall clock keeps them.
    struct LocationCache {
        QString key;
        qint64 atMs = 0;
        Place loc;
        friend bool operator==(const LocationCache &, const LocationCache &) = default;
    };
    // The last failure to resolve a place, under the same key: its sentence, and the error
    // itself, raised again as it was while the failure is remembered.
    struct LocationFailure {
        QString key;
        qint64 atMs = 0;
        QString message;
        std::exception_ptr error;
        friend bool operator==(const LocationFailure &, const LocationFailure &) = default;
    };

    // What the area reaches outside itself; empty members take the real things: GeoClue
    // (MacLocation) and the services' addresses by the user defaults (WeatherHosts).
    using Seams = WeatherSeams;

    // A place found is kept this long for the settings it was found for; a failure this
    // long, during which nothing is looked up again for those settings.
    static constexpr qint64 placeKeptMs = 3600 * 1000;
    static constexpr qint64 failureKeptMs = 600 * 1000;

    Q_PROPERTY(OptionalWeather lastWeather READ lastWeather NOTIFY lastWeatherChanged)

    explicit WeatherArea(const AreaContext &context, Seams seams = {}, QObject *parent = nullptr);
    ~WeatherArea() override;

    // ---- State

    const OptionalWeather &lastWeather() const { return m_lastWeather; }
    const std::optional<LocationCache> &locationCache() const { return m_locationCache; }
    const std::optional<LocationFailure> &locationFailure() const { return m_locationFailure; }

    void setLastWeather(const OptionalWeather &value);
    void setLocationCache(const std::optional<LocationCache> &value) { m_locationCache = value; }
    void setLocationFailure(const std::optional<LocationFailure> &value) { m_locationFailure = value; }

    // ---- Operations

    // The place by the location settings: the one found within the hour for the same
    // settings, else a fresh lookup (PlaceLookup). A failure is remembered for ten minutes
    // and raised again as it was, without a new lookup; while a place for the same settings
    // is known, however old, it is returned instead. Concurrent calls each look up.
    QCoro::Task<Place> resolveLocation(AppSettings *settings);
    // The weather now at that place, with the place's name. Stores nothing.
    QCoro::Task<OpenMeteo::Now> resolveWeather(AppSettings *settings, bool metric);

Q_SIGNALS:
    void lastWeatherChanged();

private:
    const AreaContext &m_context;
    const Seams m_seams;

    OptionalWeather m_lastWeather;
    std::optional<LocationCache> m_locationCache;
    std::optional<LocationFailure> m_locationFailure;
};
