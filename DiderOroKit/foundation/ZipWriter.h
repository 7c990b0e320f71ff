#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Classic ZIP archives (no ZIP64) with every entry stored uncompressed, as the bar's
// launcher takes its page assets: local headers and data, the central directory, the end
// record. Entries are stamped with the local time of the moment each one is written.
namespace ZipWriter {

struct Entry {
    QString name; // the path inside the archive, written as UTF-8
    QByteArray data;
};

// The format's limits; an archive beyond them is refused.
constexpr qsizetype maxEntries = 0xffff;
constexpr qsizetype maxNameBytes = 0xffff;
constexpr qint64 maxArchiveBytes = 0xffffffffLL;

// The whole archive; an empty list gives the 22-byte end record alone. Empty when a
// limit above is exceeded.
std::optional<QByteArray> archive(const QList<Entry> &entries);

// The CRC-32 of ZIP and gzip; 0 for no bytes.
std::uint32_t crc32(QByteArrayView bytes);

// MS-DOS date (high 16 bits) and time (low 16 bits) of `at` in local time; years before
// 1980 count as 1980, seconds are halved.
quint32 dosDateTime(const QDateTime &at);

} // namespace ZipWriter
