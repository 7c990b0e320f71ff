/*
 * Builds a classic ZIP archive in memory with every entry stored uncompressed. For each entry, a
 * local header, the UTF-8 name and the raw data go into the output, while a matching
 * central-directory record accumulates in a second buffer. That record carries the offset of the
 * entry's local header. After the last entry, the central directory is appended and the end record
 * points back at it. All sizes are checked against the format's 16- and 32-bit limits before any
 * byte is written, so each later cast to quint32, and each count written as 16 bits, fits.
 */
#include "foundation/ZipWriter.h"
#include "foundation/KitLogging.h"

#include "foundation/DeployPackager.h"
#include "foundation/Timing.h"

#include <QLoggingCategory>

namespace {
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint16 kVersion = 20; // 2.0: stored entries and folders
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kCentralHeaderSize = 46;
constexpr qsizetype kEndRecordSize = 22;
constexpr int kDosEpochYear = 1980;

// Appends little-endian numbers to a byte array.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}
    Writer &u16(quint32 value)
    {
        const char bytes[2] = {char(value), char(value >> 8)};
        m_out.append(bytes, 2);
        return *this;
    }
    Writer &u32(quint32 value)
    {
        const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
        m_out.append(bytes, 4);
        return *this;
    }

private:
    QByteArray &m_out;
};

// The fields a local and a central header share, from "version needed" to "extra length".
void writeCommon(Writer &w, quint32 dosStamp, quint32 crc, quint32 size, quint32 nameLength)
{
    // In order: version needed, flags 0, method 0 (stored), then the DOS time and the DOS date, so
    // the stamp's low half comes first.
    w.u16(kVersion).u16(0).u16(0).u16(dosStamp & 0xffff).u16(dosStamp >> 16);
    // Compressed and uncompressed size are the same number because nothing is compressed; the
    // extra-field length is 0.
    w.u32(crc).u32(size).u32(size).u16(nameLength).u16(0);
}
} // namespace

namespace ZipWriter {

std::optional<QByteArray> archive(const QList<Entry> &entries)
{
    if (entries.size() > maxEntries) {
        qCWarning(lcZipWriter) << "refusing an archive of" << entries.size() << "entries";
        return std::nullopt;
    }
    QList<QByteArray> names;
    names.reserve(entries.size());
    qint64 total = kEndRecordSize;
    for (const Entry &entry : entries) {
        names.append(entry.name.toUtf8());
        if (names.last().size() > maxNameBytes) {
            qCWarning(lcZipWriter) << "refusing an entry name of" << names.last().size() << "bytes";
            return std::nullopt;
        }
        // Each name is counted twice, since it is written after its local header and again in the
        // central directory.
        total += kLocalHeaderSize + kCentralHeaderSize + 2 * names.last().size() + entry.data.size();
    }
    if (total > maxArchiveBytes) {
        qCWarning(lcZipWriter) << "refusing an archive of" << total << "bytes";
        return std::nullopt;
    }

    QByteArray out;
    out.reserve(total);
    QByteArray central;
    central.reserve(entries.size() * kCentralHeaderSize);
    Writer local(out);
    Writer directory(central);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &name = names[i];
        const QByteArray &data = entries[i].data;
        const quint32 crc = crc32(data);
        // Taken anew for each entry, so entries written across a two-second boundary get different
        // stamps.
        const quint32 stamp = dosDateTime(Timing::now());
        const auto offset = quint32(out.size());

        local.u32(kLocalSignature);
        writeCommon(local, stamp, crc, quint32(data.size()), quint32(name.size()));
        out.append(name);
        out.append(data);

        directory.u32(kCentralSignature).u16(kVersion);
        writeCommon(directory, stamp, crc, quint32(data.size()), quint32(name.size()));
        // Comment length, disk number, internal and external attributes are all zero, followed by
        // the offset of this entry's local header.
        directory.u16(0).u16(0).u16(0).u32(0).u32(offset);
        central.append(name);
    }
    const auto directoryOffset = quint32(out.size());
    out.append(central);
    // The end record goes after the central directory: two zero disk numbers, the entry count on
    // this disk and in total, the directory's size and offset, and a zero comment length.
    local.u32(kEndSignature).u16(0).u16(0);
    local.u16(quint32(entries.size())).u16(quint32(entries.size()));
    local.u32(quint32(central.size())).u32(directoryOffset).u16(0);
    return out;
}

std::uint32_t crc32(QByteArrayView bytes)
{
    return DeployPackager::crc32(bytes);
}

quint32 dosDateTime(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Hour in bits 11–15, minute in bits 5–10, seconds halved in bits 0–4: 14:35:47 gives 14<<11 +
    // 35<<5 + 23 = 29815.
    const quint32 dosTime = quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
    // An earlier year is raised to the epoch, so the year field, counted from 1980, is never
    // negative.
    const int year = std::max(date.year(), kDosEpochYear);
    const quint32 dosDate = quint32(date.day()) | quint32(date.month()) << 5 | quint32(year - kDosEpochYear) << 9;
    return (dosDate & 0xffff) << 16 | (dosTime & 0xffff);
}

} // namespace ZipWriter
