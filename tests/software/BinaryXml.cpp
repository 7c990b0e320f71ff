/*
 * Builds Android binary XML byte by byte for tests. Each chunk starts with an 8-byte head made by
 * chunkHead, holding the type and header size, and gets its size from finish once its contents are
 * in place. stringPool, resourceMap and element each build one chunk. document wraps them in the
 * outer type-3 head, and manifest combines them into a typical manifest. writeApk zips a manifest
 * with a dummy classes.dex so the reading path can be tested end to end. Every multi-byte value is
 * written little-endian through put16 and put32.
 */
#include "software/BinaryXml.h"

#include "foundation/ZipWriter.h"

#include <QFile>

namespace BinaryXml {

// Writes the low 16 bits of `value`, low byte first. The caller must have sized `bytes` to cover
// `at + 1`.
void put16(QByteArray &bytes, qsizetype at, quint32 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    // Writes the low half at `at` and the high half at `at + 2`, which gives a little-endian
    // 32-bit word.
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

namespace {

QByteArray encodedString(const QString &text, bool utf8)
{
    QByteArray out;
    if (utf8) {
        const QByteArray bytes = text.toUtf8();
        // The UTF-8 form carries two lengths: the character count, then the byte count. Each takes
        // one byte up to 0x7F. Above that it takes two bytes with the high bit set, so 204 becomes
        // 0x80, 0xCC.
        for (const qsizetype length : {text.size(), bytes.size()}) {
            if (length > 0x7F) {
                out += char(0x80 | ((length >> 8) & 0x7F));
                out += char(length & 0xFF);
            } else {
                out += char(length);
            }
        }
        out += bytes;
        out += '\0';
    } else {
        QByteArray units(2, '\0');
        const qsizetype length = text.size();
        // The UTF-16 length above 0x7FFF splits into two words, the high one flagged with 0x8000.
        // For example, 40004 is written as 0x8000 followed by 0x9C44.
        if (length > 0x7FFF) {
            units.resize(4);
            put16(units, 0, 0x8000 | quint32(length >> 16));
            put16(units, 2, quint32(length & 0xFFFF));
        } else {
            put16(units, 0, quint32(length));
        }
        out += units;
        for (const QChar c : text) {
            out += char(c.unicode() & 0xFF);
            out += char(c.unicode() >> 8);
        }
        out += QByteArray(2, '\0');
    }
    return out;
}

QByteArray chunkHead(quint32 type, quint32 headerSize)
{
    QByteArray head(8, '\0');
    put16(head, 0, type);
    put16(head, 2, headerSize);
    return head;
}

// Pads the chunk to a multiple of 4 before writing its total size at byte 4, so the size recorded
// includes the padding.
void finish(QByteArray &chunk)
{
    while (chunk.size() % 4)
        chunk += '\0';
    put32(chunk, 4, quint32(chunk.size()));
}

} // namespace

// A negative `claimedCount` writes the real number of strings. Any other value is written as-is,
// so a pool can claim more strings than its offset table holds.
QByteArray stringPool(const QStringList &strings, bool utf8, qint64 claimedCount)
{
    // The 28-byte header and a 4-byte offset per string. The 8-byte head plus 20 zero bytes make
    // up the header.
    QByteArray chunk = chunkHead(0x0001, 28) + QByteArray(20 + 4 * strings.size(), '\0');
    put32(chunk, 8, quint32(claimedCount >= 0 ? claimedCount : strings.size()));
    put32(chunk, 12, 0);
    // Flag 0x100 marks the pool as UTF-8. Zero means UTF-16.
    put32(chunk, 16, utf8 ? 0x100 : 0);
    put32(chunk, 20, quint32(28 + 4 * strings.size()));
    put32(chunk, 24, 0);
    QByteArray data;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        // Offsets count from the start of the string data, not from the chunk.
        put32(chunk, 28 + 4 * i, quint32(data.size()));
        data += encodedString(strings.at(i), utf8);
    }
    chunk += data;
    finish(chunk);
    return chunk;
}

QByteArray resourceMap(const QList<quint32> &ids)
{
    QByteArray chunk = chunkHead(0x0180, 8);
    for (const quint32 id : ids) {
        QByteArray word(4, '\0');
        put32(word, 0, id);
        chunk += word;
    }
    finish(chunk);
    return chunk;
}

QByteArray element(quint32 name, const QList<Attribute> &attributes)
{
    // The 16-byte node header, 20 bytes of element fields, and 20 bytes per attribute. The size is
    // 36 + 20n.
    QByteArray chunk = chunkHead(0x0102, 16) + QByteArray(28 + 20 * attributes.size(), '\0');
    put32(chunk, 8, 1);        // line
    put32(chunk, 12, noString); // comment
    put32(chunk, 16, noString); // namespace
    put32(chunk, 20, name);
    // Attributes start 20 bytes after byte 16, which puts the first one at byte 36. This matches
    // `at` below.
    put16(chunk, 24, 20);       // attributes start, from byte 16
    put16(chunk, 26, 20);       // attribute size
    put16(chunk, 28, quint32(attributes.size()));
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        const qsizetype at = 36 + 20 * i;
        put32(chunk, at, noString);
        put32(chunk, at + 4, attributes.at(i).name);
        put32(chunk, at + 8, attributes.at(i).raw);
        put16(chunk, at + 12, 8);
        // Picks the value type from `raw`. An attribute with no raw string, such as versionCode,
        // stores its number in `data`. Any other gets the string type.
        chunk[at + 15] = char(attributes.at(i).raw == noString ? 0x10 : 0x03);
        put32(chunk, at + 16, attributes.at(i).data);
    }
    finish(chunk);
    return chunk;
}

QByteArray document(const QList<QByteArray> &chunks)
{
    QByteArray bytes = chunkHead(0x0003, 8);
    for (const QByteArray &chunk : chunks)
        bytes += chunk;
    // The outer size is written without padding, since the chunks inside are already padded to 4
    // bytes.
    put32(bytes, 4, quint32(bytes.size()));
    return bytes;
}

QByteArray manifest(const QString &package, quint32 versionCode, const QString &versionName, bool utf8)
{
    const QStringList strings{QStringLiteral("versionCode"), QStringLiteral("versionName"), QStringLiteral("package"),
                              QStringLiteral("manifest"), package, versionName};
    // String indices: 0 versionCode, 1 versionName, 2 package, 3 manifest, 4 the package, 5 the
    // version name. The map gives strings 0 and 1 their resource ids, and the element named by
    // string 3 points its attributes at them.
    return document({stringPool(strings, utf8), resourceMap({versionCodeId, versionNameId}),
                     element(3, {{0, noString, versionCode}, {1, 5, 0}, {2, 4, 0}})});
}

bool writeApk(const QString &path, const QByteArray &manifestBytes)
{
    const std::optional<QByteArray> zip = ZipWriter::archive(
        {{QStringLiteral("AndroidManifest.xml"), manifestBytes}, {QStringLiteral("classes.dex"), QByteArray("dex\n035")}});
    QFile file(path);
    // Returns false if the archive cannot be built, the file cannot be opened, or fewer bytes are
    // written than the archive holds.
    return zip && file.open(QIODevice::WriteOnly) && file.write(*zip) == zip->size();
}

} // namespace BinaryXml
