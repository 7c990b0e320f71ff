#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The water-level gauges the bar's tide page shows, as the user chose them in "tide.json".
// Every read goes to the file; nothing is kept in memory.
struct TideStation
{
    QString code; // the gauge's location code; its identity
    QString name;
    bool tide = false; // an astronomical tide series is published for it

    friend bool operator==(const TideStation &, const TideStation &) = default;
};

namespace TideStations {

inline constexpr qsizetype maxStations = 4;

// "tide.json" in the application's data folder.
QString fileURL();
// Hoek van Holland, Rotterdam (Boerengat) and Nijmegen (Waal).
const QList<TideStation> &defaults();
// One to four gauges, never failing: a file that is missing, unreadable or malformed (one
// bad element spoils it all), or that holds no gauge with a valid code, gives the defaults.
QList<TideStation> load(const QString &file = fileURL());
// The "tide" section of the companion apps' configuration: {"stations": [{code, name, tide}]}.
QJsonObject configSection(const QString &file = fileURL());

} // namespace TideStations
