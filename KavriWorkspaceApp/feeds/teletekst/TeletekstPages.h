#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The teletext pages the bar's teletext page turns through, as the user chose them in
// "teletekst.json". Every read goes to the file; nothing is kept in memory.
struct TeletekstEntry
{
    QString page;         // "100" to "899"; its identity
    bool stories = false; // the bar follows this index page with the stories it links to

    friend bool operator==(const TeletekstEntry &, const TeletekstEntry &) = default;
};

namespace TeletekstPages {

inline constexpr qsizetype maxPages = 8;
inline constexpr qint64 defaultInterval = 20;
inline constexpr qint64 minInterval = 8;
inline constexpr qint64 maxInterval = 120;
// A larger file is no list of eight pages: it reads as the defaults.
inline constexpr qint64 maxFileBytes = 1024 * 1024;

struct Loaded
{
    QList<TeletekstEntry> entries; // one to eight
    qint64 interval = defaultInterval; // seconds, 8 to 120
};

// "teletekst.json" in the application's data folder.
QString fileURL();
// 101 with its stories, 601, 702.
const QList<TeletekstEntry> &defaults();
// Never failing: a missing or malformed file gives the defaults and 20 s; valid page numbers
// are kept once each, in file order, at most eight (none left: the defaults); the interval
// is held to 8–120 s whatever the pages.
Loaded load(const QString &file = fileURL());
// Writes the first eight entries and the interval as given (indented, keys sorted) in one
// step, with the default permissions, then announces the change; the failure's sentence
// when the folder or the file could not be written (the old file stays, nothing is
// announced).
std::optional<QString> save(const QList<TeletekstEntry> &entries, qint64 interval, const QString &file = fileURL());
// The "teletekst" section of the configuration: {"pages": [{page, stories}], "interval"}.
QJsonObject configSection(const QString &file = fileURL());

} // namespace TeletekstPages
