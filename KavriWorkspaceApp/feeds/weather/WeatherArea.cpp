#include "feeds/weather/WeatherArea.h"

#include "core/AreaContext.h"
#include "core/Published.h"
#include "feeds/weather/PlaceLookup.h"
#include "foundation/Timing.h"
#include "protocol/DiderOroError.h"
#include "protocol/HttpTransportError.h"

#include <QPointer>

namespace {
// The sentence a failure is remembered by: what the user would read of it.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DiderOroError &e) {
        return e.message();
    } catch (const HttpTransportError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error.");
}
} // namespace

WeatherArea::WeatherArea(const AreaContext &context, Seams seams, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_seams(std::move(seams))
{
}

WeatherArea::~WeatherArea() = default;

void WeatherArea::setLastWeather(const OptionalWeather &value) { Published::assign(this, m_lastWeather, value, &WeatherArea::lastWeatherChanged); }

QCoro::Task<WeatherArea::Place> WeatherArea::resolveLocation(AppSettings *settings)
{
    const PlaceLookup::Settings typed = PlaceLookup::Settings::of(*settings);
    const QString key = typed.key();
    const qint64 startMs = Timing::monotonicMs();
    const std::optional<Place> hit =
        m_locationCache && m_locationCache->key == key ? std::optional<Place>(m_locationCache->loc) : std::nullopt;
    if (hit && startMs - m_locationCache->atMs < placeKeptMs)
        co_return *hit;
    if (m_locationFailure && m_locationFailure->key == key && startMs - m_locationFailure->atMs < failureKeptMs) {
        if (hit)
            co_return *hit;
        std::rethrow_exception(m_locationFailure->error);
    }

    // The area may be gone when the lookup ends (the model is torn down): then nothing is kept.
    const QPointer<WeatherArea> self(this);
    std::exception_ptr failure;
    try {
        const Place place = co_await PlaceLookup::run(typed, m_seams);
        if (self) {
            m_locationCache = LocationCache{key, Timing::monotonicMs(), place};
            m_locationFailure.reset();
        }
        co_return place;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        m_locationFailure = LocationFailure{key, Timing::monotonicMs(), describe(failure), failure};
    if (hit)
        co_return *hit;
    std::rethrow_exception(failure);
}

QCoro::Task<OpenMeteo::Now> WeatherArea::resolveWeather(AppSettings *settings, bool metric)
{
    const QUrl forecast = m_seams.forecast; // read before the area may be gone
    const Place place = co_await resolveLocation(settings);
    co_return co_await OpenMeteo::current(place.lat, place.lon, metric, place.name, {}, forecast);
}
