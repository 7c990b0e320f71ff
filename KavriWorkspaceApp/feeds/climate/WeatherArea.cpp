#include "feeds/climate/WeatherArea.h"

#include "core/AreaContext.h"
#include "core/Published.h"

#include <stdexcept>

namespace {

// What the resolution answers until it is built: no place is known.
std::runtime_error noPlace()
{
    return std::runtime_error("No place for the weather is known yet.");
}

} // namespace

WeatherArea::WeatherArea(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

WeatherArea::~WeatherArea() = default;

void WeatherArea::setLastWeather(const OptionalWeather &value) { Published::assign(this, m_lastWeather, value, &WeatherArea::lastWeatherChanged); }

QCoro::Task<WeatherArea::Place> WeatherArea::resolveLocation(AppSettings *settings)
{
    Q_UNUSED(settings)
    throw noPlace();
    co_return Place{};
}

QCoro::Task<OpenMeteo::Now> WeatherArea::resolveWeather(AppSettings *settings, bool metric)
{
    Q_UNUSED(settings)
    Q_UNUSED(metric)
    throw noPlace();
    co_return OpenMeteo::Now{};
}
