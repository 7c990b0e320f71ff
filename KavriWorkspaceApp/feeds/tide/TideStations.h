#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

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
// Writes the first four gauges as they are (pretty, keys sorted) in one atomic replace,
// making the folder first; a file there that could not be read is copied aside once before.
// After a write the hub hears of it once (ConfigFilesNotifier). The reason it failed, or
// none.
std::optional<QString> save(const QList<TideStation> &stations, const QString &file = fileURL());
// The "tide" section of the companion apps' configuration: {"stations": [{code, name, tide}]}.
QJsonObject configSection(const QString &file = fileURL());

// One gauge of Rijkswaterstaat's catalogue with its latest level (cm against NAP).
struct Entry {
    QString code;
    QString name;
    bool tide = false;
    std::optional<qint64> level;
    std::optional<QDateTime> at;
    friend bool operator==(const Entry &, const Entry &) = default;
};

// The catalogue as it was fetched, kept a day in "tide-stations.json" in the cache folder.
struct Cache {
    QDateTime at;
    QList<Entry> entries;
    friend bool operator==(const Cache &, const Cache &) = default;
};

// What a catalogue call gives: the gauges, or why there are none.
struct Listed {
    QList<Entry> entries;
    std::optional<QString> error;
};

// An answer of the service: its top-level object, or why there is none.
struct Posted {
    QJsonObject object;
    std::optional<QString> error;
};

// Where the catalogue comes from and is kept; empty members take the real ones.
struct Service {
    QUrl base;         // FeedHosts' "tideServiceURL"
    QString cacheFile; // "KavriWorkspaceMac/tide-stations.json" in the cache folder
};

inline constexpr double requestTimeout = 60;
inline constexpr qsizetype answerCap = 64 * 1024 * 1024;
inline constexpr double cacheFresh = 86400;
inline constexpr double cacheAhead = 3600; // a stamp further in the future is a wrong clock's
inline constexpr double measuredWithin = 172800;
inline const QString cataloguePath = QStringLiteral("/METADATASERVICES/OphalenCatalogus");
inline const QString measurementsPath = QStringLiteral("/ONLINEWAARNEMINGENSERVICES/OphalenLaatsteWaarnemingen");

QString cacheURL();
// The gauges that reported a level in the last two days, by name: from the cache while it
// is under a day old, else fetched (and cached); a failed fetch falls back on a cache of
// any age. Main thread; the parsing and evaluation run on the thread pool.
QCoro::Task<Listed> catalogue(Service service = {});
// The two requests and their evaluation, without the cache.
QCoro::Task<Listed> fetchCatalogue(Service service = {});
// One POST of `body` to `path`; the answer's object when its "Succesvol" is true.
QCoro::Task<Posted> post(QUrl base, QString path, QJsonObject body);

// The pieces, for the evaluation and its tests.
QJsonObject catalogueBody();
// The measured gauges of a metadata answer, each with its tide flag, in answer order.
QList<Entry> gauges(const QJsonObject &metadata);
QJsonObject measurementsBody(const QList<Entry> &entries);
// The entries with their latest level past the two days before `now`; those without one go.
// Sorted by name as people sort (numbers by value, case ignored, the user's locale).
QList<Entry> measured(QList<Entry> entries, const QJsonObject &answer, const QDateTime &now);
std::optional<Cache> readCache(const QByteArray &bytes);
QByteArray writeCache(const Cache &cache);

} // namespace TideStations
