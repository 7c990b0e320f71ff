#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One message of the AIS stream, decoded: a ship's static data (name, type, size,
// destination, expected arrival) or a position report. parse() guarantees: lat, lon and sog
// are all present or all absent, and only in a position report; type, length, destination
// and eta only in static data; length at least 1; an eta's month and day at least 1.
struct HavenAIS {
    // An expected arrival as a ship reports it: no year and no zone (meant as UTC). Hour 24
    // and minute 60 are AIS's "not available" and pass through.
    struct Eta {
        qint64 month = 0;
        qint64 day = 0;
        std::optional<qint64> hour;
        std::optional<qint64> minute;
        friend bool operator==(const Eta &, const Eta &) = default;
    };

    qint64 mmsi = 0;
    std::optional<QString> name; // trimmed, never empty
    bool isStatic = false;
    std::optional<qint64> type;
    std::optional<qint64> length;
    std::optional<QString> destination; // trimmed and upper-cased; may be empty
    std::optional<Eta> eta;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> sog;

    // Names and destinations are cut to this many characters.
    static constexpr qsizetype maxText = 64;

    // The record of one message object; none when it is not a usable ship message. Pure;
    // any thread.
    static std::optional<HavenAIS> parse(const QJsonObject &message);

    friend bool operator==(const HavenAIS &, const HavenAIS &) = default;
};

Q_DECLARE_METATYPE(HavenAIS)

namespace HavenText {
// Removes spaces, tabs and the other space characters from both ends; line breaks stay.
QString trimmedBlanks(QStringView text);
} // namespace HavenText
