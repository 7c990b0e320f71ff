#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Pure pieces of the climate page: reading tado's zone state and budget header, the heating
// control the bar drives, and reading Netatmo's stations and measures. Nothing here throws,
// keeps state or makes a request.
namespace Climate {

// A heating request as the bar may make it.
struct HeatRequest
{
    double celsius = 0;
    std::optional<qint64> minutes; // none: until the schedule's next change

    friend bool operator==(const HeatRequest &, const HeatRequest &) = default;
};

// The lowest and highest temperature the bar may ask for, in half degrees between.
inline constexpr double minHeatCelsius = 15.0;
inline constexpr double maxHeatCelsius = 25.0;

// Checks the two texts of a heat action: a temperature from 15 to 25 °C in whole or half
// degrees, and "next" or 30, 60, 120 or 240 minutes. Nothing when either is refused.
std::optional<HeatRequest> heatRequest(const QString &celsius, const QString &duration);

// One reading of a tado heating zone.
struct Heating
{
    bool on = false;
    std::optional<double> target;   // °C; none while the power is off
    std::optional<double> inside;   // °C
    std::optional<double> humidity; // %
    std::optional<qint64> power;    // heating power, %
    bool manual = false;            // an overlay is in force instead of the schedule
    std::optional<QDateTime> manualEnds;
    bool untilSchedule = false; // the overlay ends at the schedule's next change
    std::optional<QDateTime> nextAt;
    std::optional<bool> nextOn;
    std::optional<double> nextTarget;
    bool online = true;
    bool openWindow = false;
    bool away = false;

    friend bool operator==(const Heating &, const Heating &) = default;
};

// What a Netatmo module is.
enum class Kind { indoor, outdoor, extra, rain, wind };

// "indoor", "outdoor", "extra", "rain", "wind".
QString kindName(Kind kind);
// "Indoor", "Outdoor", "Room", "Rain", "Wind".
QString fallbackName(Kind kind);

// One Netatmo module as last read; readings in the units of Netatmo's answer.
struct Module
{
    QString id;      // the module's own id, the station's for the main module
    QString station; // the station device that carries it
    QString name;
    Kind kind = Kind::indoor;
    std::optional<double> temperature;
    std::optional<double> humidity;
    std::optional<qint64> co2;
    std::optional<double> pressure;
    std::optional<qint64> noise;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<QString> trend;
    std::optional<double> rain1h;
    std::optional<double> rain24h;
    std::optional<qint64> wind;
    std::optional<qint64> gust;
    std::optional<qint64> battery;
    bool reachable = true;
    std::optional<QDateTime> time;

    friend bool operator==(const Module &, const Module &) = default;
};

// tado's zone state as a reading at `now`; none when the state has no "setting" object.
std::optional<Heating> heating(const QJsonObject &state, const QDateTime &now);
// An internet date-time, with or without fractional seconds.
std::optional<QDateTime> date(const QString &text);
// The first zone of type "HEATING" with a numeric id: its id and name ("Heating" without).
std::optional<std::pair<qint64, QString>> heatingZone(const QJsonArray &zones);

// tado's "RateLimit" header ("r=17;t=5400"): the calls left and the seconds to the reset.
struct RateLimit
{
    qint64 remaining = 0;
    std::optional<qint64> resetIn;
    friend bool operator==(const RateLimit &, const RateLimit &) = default;
};
std::optional<RateLimit> rateLimit(const std::optional<QString> &header);

// The overlay tado is sent to heat to `celsius` for `minutes`, or until the next change.
QJsonObject overlayBody(double celsius, std::optional<qint64> minutes);

// The modules of a stations answer, in answer order.
QList<Module> modules(const QJsonObject &answer);
// One device or module object of a stations answer.
Module module(const QJsonObject &object, const QString &station, Kind kind, const QString &fallback);
// A module name without the "Netatmo " that the station puts before rooms.
QString roomName(const QString &name);
// The points of a measure answer, oldest first.
QList<std::pair<QDateTime, double>> measure(const QJsonObject &answer);
// "good" up to 1000 ppm, "stuffy" up to 1400, "bad" above.
QString co2Level(qint64 ppm);

} // namespace Climate
