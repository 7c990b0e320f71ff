#pragma once

#include "feeds/walk/Walks.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

// The 15-minute rain, the temperature and the weather code from Open-Meteo's forecast: the
// request for a place and what is read from the answer.
namespace WalkRain {

// What one answer gives.
struct Forecast {
    Walks::Rain rain;
    std::optional<double> temperature;
    std::optional<qint64> weatherCode;
    friend bool operator==(const Forecast &, const Forecast &) = default;
};

inline constexpr double timeoutSeconds = 15;
inline constexpr qsizetype bodyCap = 1024 * 1024;
inline constexpr qsizetype maxSlots = 500;
inline const QString notAnswered = QStringLiteral("Open-Meteo didn't answer.");
inline const QString noPlace = QStringLiteral("No location for the rain. Set one in Settings → Location & Units.");

// The place as it is sent: rounded to 3 decimals (about 100 m), then written "%.4f".
QString coordinate(double degrees);
// "/v1/forecast" under `base` with the query for the place, in the service's order.
QUrl request(const QUrl &base, double lat, double lon, bool metric);
// "Quillmor (+<the project's address>)".
QByteArray userAgent();
// The forecast of a 200's body; none when it is not a JSON object. Missing parts are
// empty; at most 500 slots are kept.
std::optional<Forecast> read(const QByteArray &body);

} // namespace WalkRain
