#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One place the Haven page watches: a sea port or an inland terminal, described by the box
// in which ships lie alongside, an optional box of the water they come in from, and the
// destination words that point to it. Boxes are four numbers in degrees: south latitude,
// north latitude, west longitude, east longitude, stored as given (a box whose numbers are
// out of order simply holds no position).
struct HavenPlace {
    QString id;
    QString name;
    QString kind; // "port", else a terminal
    QList<double> area;
    std::optional<QList<double>> approach;
    QStringList match;
    std::optional<qint64> minLength; // ports: the shortest ship counted, 200 when absent

    // A port counts ships from this length on.
    static constexpr qint64 standardMinLength = 200;

    bool isPort() const { return kind == u"port"; }
    // The area holds four numbers and the approach none or four, and the id is not empty.
    bool isValid() const;

    // The place as the file keeps it ("approach" and "minLength" left out when absent).
    QJsonObject toJson() const;
    // The place from the file; none with the reason when a required member is missing or
    // of the wrong kind.
    struct Decoded;
    static Decoded fromJson(const QJsonValue &value);

    friend bool operator==(const HavenPlace &, const HavenPlace &) = default;
};

struct HavenPlace::Decoded {
    std::optional<HavenPlace> place;
    QString problem; // what was wrong, for the error line
};

// The places file "haven.json" in the application's folder: read, checked, written whole.
// Main thread; the reads and writes are quick and synchronous.
namespace HavenPlaces {

// How many places the bar shows; later ones are dropped.
inline constexpr int maxPlaces = 6;

struct Loaded {
    QList<HavenPlace> places;
    bool fromFile = false; // the file could be read, even when its content was rejected
    std::optional<QString> error;
};

// The one built-in place: the port of Rotterdam.
const QList<HavenPlace> &defaults();
// "haven.json" in `folder` (the application's folder when empty).
QString path(const QString &folder = QString());
// The file's places: the first six valid ones, else the default place with the reason.
Loaded load(const QString &folder = QString());
// Writes the first six places whole (sorted keys, pretty-printed). A file there that was
// rejected is copied aside first. The reason when it failed; the old file then stays.
std::optional<QString> save(const QList<HavenPlace> &places, const QString &folder = QString());
// Writes the default file when there is none; returns its path; never fails.
QString ensureFile(const QString &folder = QString());
// The file's modification time; none when it is missing.
std::optional<QDateTime> modified(const QString &folder = QString());
// The document for `places` as written.
QByteArray encode(const QList<HavenPlace> &places);

} // namespace HavenPlaces
