#pragma once

// The place and the weather: resolving where this computer is (the location fix or the
// place the user set), and the weather there.
//
// Model members held here: lastWeather, locationCache, locationFailure.

#include "feeds/climate/OpenMeteo.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppSettings;
struct AreaContext;

class WeatherArea : public QObject
{
    Q_OBJECT
public:
    using OptionalWeather = std::optional<OpenMeteo::Now>;

    // A place the weather is asked for.
    struct Place {
        double lat = 0;
        double lon = 0;
        QString name;
        friend bool operator==(const Place &, const Place &) = default;
    };
    // The last place resolved, under the key of the settings it was resolved for.
    struct LocationCache {
        QString key;
        QDateTime at;
        Place loc;
        friend bool operator==(const LocationCache &, const LocationCache &) = default;
    };
    // The last failure to resolve a place, under the same key.
    struct LocationFailure {
        QString key;
        QDateTime at;
        QString message;
        friend bool operator==(const LocationFailure &, const LocationFailure &) = default;
    };

    Q_PROPERTY(OptionalWeather lastWeather READ lastWeather NOTIFY lastWeatherChanged)

    explicit WeatherArea(const AreaContext &context, QObject *parent = nullptr);
    ~WeatherArea() override;

    // ---- State

    const OptionalWeather &lastWeather() const { return m_lastWeather; }
    const std::optional<LocationCache> &locationCache() const { return m_locationCache; }
    const std::optional<LocationFailure> &locationFailure() const { return m_locationFailure; }

    void setLastWeather(const OptionalWeather &value);
    void setLocationCache(const std::optional<LocationCache> &value) { m_locationCache = value; }
    void setLocationFailure(const std::optional<LocationFailure> &value) { m_locationFailure = value; }

    // ---- Operations

    // The place for the weather: the location fix or the place set in the settings.
    // Throws when no place can be had.
    QCoro::Task<Place> resolveLocation(AppSettings *settings);
    // The weather now at that place. Throws when no place or no reading can be had.
    QCoro::Task<OpenMeteo::Now> resolveWeather(AppSettings *settings, bool metric);

Q_SIGNALS:
    void lastWeatherChanged();

private:
    const AreaContext &m_context;

    OptionalWeather m_lastWeather;
    std::optional<LocationCache> m_locationCache;
    std::optional<LocationFailure> m_locationFailure;
};
