#include "foundation/DeployPackager.h"
#include "foundation/KitLogging.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include <sys/mman.h>

namespace {
constexpr qsizetype kBlock = 512;
constexpr qsizetype kNameField = 100;
constexpr qsizetype kChecksumOffset = 148;
constexpr qsizetype kChecksumField = 8;
constexpr qsizetype kStoredBlockMax = 65535;
// libdeflate's level 7 makes the cards no larger than zlib's (gzip's) default level 6 did,
// in less time; its level 6 would be quicker still but some 15 % larger. The bar accepts any
// DEFLATE stream.
constexpr int kCompressionLevel = 7;
// The two output sizes the compressor is given before the stored blocks are used.
constexpr qsizetype kFirstSlack = 4096;
constexpr qsizetype kSecondSlack = 65536;

constexpr char kGzipHeader[10] = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, 0, '\xff'};

std::atomic<DeployPackager::Compressor> g_compressor{nullptr};

qsizetype padded(qsizetype size)
{
    return (size + kBlock - 1) / kBlock * kBlock;
}

// The last width - 1 octal digits of n, zero-padded, then a NUL.
void writeOctal(char *field, int width, quint64 n)
{
    for (int i = width - 2; i >= 0; --i) {
        field[i] = char('0' + (n & 7));
        n >>= 3;
    }
    field[width - 1] = '\0';
}

void writeText(char *field, const char *text)
{
    std::memcpy(field, text, std::strlen(text));
}

// Fills one zeroed 512-byte header.
void writeHeader(char *header, const QString &name, qsizetype size, bool emulateVendorChecksumBug)
{
    const QByteArray utf8 = name.toUtf8();
    std::memcpy(header, utf8.constData(), size_t(std::min(utf8.size(), kNameField)));
    writeText(header + 100, "0000644");
    writeOctal(header + 108, 8, 0);
    writeOctal(header + 116, 8, 0);
    writeOctal(header + 124, 12, quint64(size));
    writeOctal(header + 136, 12, 0);
    std::memset(header + kChecksumOffset, ' ', kChecksumField);
    header[156] = '0';
    writeText(header + 257, "ustar");
    writeText(header + 263, "00");
    writeText(header + 265, "root");
    writeText(header + 297, "root");

    unsigned sum = 0;
    for (qsizetype i = 0; i < kBlock; ++i)
        sum += static_cast<unsigned char>(header[i]);
    char digits[7];
    writeOctal(digits, 7, sum);
    char *field = header + kChecksumOffset;
    if (emulateVendorChecksumBug) {
        std::memcpy(field, digits, 5);
        field[5] = '\0';
        field[6] = '\0';
    } else {
        std::memcpy(field, digits, 6);
        field[6] = '\0';
    }
    field[7] = ' ';
}

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

// The package is one buffer: libdeflate compresses it whole, with less work than zlib's
// stream at the same level.
qsizetype libdeflateDeflate(QByteArrayView input, char *output, qsizetype capacity)
{
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), &libdeflate_free_compressor);
    if (!compressor)
        return 0;
    return qsizetype(libdeflate_deflate_compress(compressor.get(), input.data(), size_t(input.size()), output, size_t(capacity)));
}

// One attempt with an output buffer of `capacity` bytes; empty when nothing came out.
QByteArray tryCompress(QByteArrayView bytes, qsizetype capacity)
{
    QByteArray out(capacity, Qt::Uninitialized);
    const DeployPackager::Compressor compressor = DeployPackager::currentCompressor();
    const qsizetype produced = compressor(bytes, out.data(), capacity);
    if (produced <= 0 || produced > capacity)
        return {};
    out.truncate(produced);
    return out;
}

// Room for one package: the laid-out archive and its DEFLATE output, on huge pages where the
// system offers them. The archive is some 8 MB of fresh memory each time, and faulting it in
// 4 KiB at a time cost more than compressing it. A buffer this size the allocator maps for
// the package alone and gives back when it is freed.
class PackageBuffer
{
public:
    explicit PackageBuffer(qsizetype size)
    {
        const size_t rounded = (size_t(size) + kHugePage - 1) / kHugePage * kHugePage;
        m_data = static_cast<char *>(std::aligned_alloc(kHugePage, rounded));
        if (m_data)
            ::madvise(m_data, rounded, MADV_HUGEPAGE);
    }
    ~PackageBuffer() { std::free(m_data); }
    PackageBuffer(const PackageBuffer &) = delete;
    PackageBuffer &operator=(const PackageBuffer &) = delete;

    // Null when nothing could be had.
    char *data() const { return m_data; }

private:
    static constexpr size_t kHugePage = 2 * 1024 * 1024;
    char *m_data = nullptr;
};

qsizetype ustarSize(const QList<DeployPackager::Entry> &entries)
{
    qsizetype total = 2 * kBlock;
    for (const DeployPackager::Entry &entry : entries)
        total += kBlock + padded(entry.second.size());
    return total;
}

// Writes the archive into `at`, which holds ustarSize(entries) bytes. Only headers and
// padding are zeroed: the data is copied over everything else.
void layOutUstar(const QList<DeployPackager::Entry> &entries, bool emulateVendorChecksumBug, char *at)
{
    for (const auto &[name, data] : entries) {
        std::memset(at, 0, kBlock);
        writeHeader(at, name, data.size(), emulateVendorChecksumBug);
        at += kBlock;
        if (!data.isEmpty())
            std::memcpy(at, data.constData(), size_t(data.size()));
        std::memset(at + data.size(), 0, size_t(padded(data.size()) - data.size()));
        at += padded(data.size());
    }
    std::memset(at, 0, 2 * kBlock);
}

// The gzip member around `body`, the raw DEFLATE of `original`.
QByteArray gzipMember(QByteArrayView body, QByteArrayView original)
{
    QByteArray out;
    out.reserve(sizeof kGzipHeader + body.size() + 8);
    out.append(kGzipHeader, sizeof kGzipHeader);
    out.append(body);
    appendLittleEndian32(out, DeployPackager::crc32(original));
    appendLittleEndian32(out, quint32(quint64(original.size()) & 0xffffffffu));
    return out;
}
} // namespace

namespace DeployPackager {

QByteArray configJson(const QList<Layer> &layers, int defaultLayer)
{
    QByteArray text = "{\"defaultLayer\":" + QByteArray::number(defaultLayer) + ",\"layers\":[";
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (i > 0)
            text += ',';
        text += "{\"id\":" + QByteArray::number(layers[i].layerId) + ",\"items\":[{\"id\":"
            + QByteArray::number(layers[i].widgetId) + ",\"type\":1}]}";
    }
    text += "]}";
    return text;
}

QByteArray buildTgz(const QList<Layer> &layers, int defaultLayer, bool emulateVendorChecksumBug)
{
    QList<Entry> entries;
    entries.reserve(layers.size() * 2 + 1);
    for (const Layer &layer : layers) {
        const QString folder = QStringLiteral("com_res") + QString::number(layer.widgetId);
        entries.append({folder + QStringLiteral("/default.bin"), layer.defaultBin});
        entries.append({folder + QStringLiteral("/pressed.bin"), layer.pressedBin});
    }
    entries.append({QStringLiteral("config.json"), configJson(layers, defaultLayer)});

    // The archive and the compressor's first attempt in one mapping; the compressor's other
    // attempts (and the stored blocks) as deflate() makes them.
    const qsizetype archiveSize = ustarSize(entries);
    const qsizetype capacity = archiveSize + kFirstSlack;
    const PackageBuffer buffer(archiveSize + capacity);
    if (!buffer.data())
        return gzip(buildUstar(entries, emulateVendorChecksumBug));
    layOutUstar(entries, emulateVendorChecksumBug, buffer.data());
    const QByteArrayView archive(buffer.data(), archiveSize);
    char *output = buffer.data() + archiveSize;
    const qsizetype produced = currentCompressor()(archive, output, capacity);
    if (produced <= 0 || produced > capacity)
        return gzip(archive);
    return gzipMember(QByteArrayView(output, produced), archive);
}

QByteArray buildUstar(const QList<Entry> &entries, bool emulateVendorChecksumBug)
{
    QByteArray archive(ustarSize(entries), Qt::Uninitialized);
    layOutUstar(entries, emulateVendorChecksumBug, archive.data());
    return archive;
}

QByteArray gzip(QByteArrayView bytes)
{
    return gzipMember(deflate(bytes), bytes);
}

QByteArray deflate(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return storedBlocks(bytes);
    QByteArray out = tryCompress(bytes, bytes.size() + kFirstSlack);
    if (out.isEmpty())
        out = tryCompress(bytes, bytes.size() + bytes.size() / 2 + kSecondSlack);
    if (out.isEmpty()) {
        qCWarning(lcDeployPackager) << "the compressor failed on" << bytes.size() << "bytes; storing them uncompressed";
        return storedBlocks(bytes);
    }
    return out;
}

QByteArray storedBlocks(QByteArrayView bytes)
{
    const qsizetype blocks = std::max<qsizetype>(1, (bytes.size() + kStoredBlockMax - 1) / kStoredBlockMax);
    QByteArray out;
    out.reserve(bytes.size() + blocks * 5);
    qsizetype offset = 0;
    for (qsizetype block = 0; block < blocks; ++block) {
        const qsizetype length = std::min(kStoredBlockMax, bytes.size() - offset);
        const quint16 size = quint16(length);
        const quint16 complement = quint16(~size);
        const char head[5] = {char(block == blocks - 1 ? 1 : 0), char(size & 0xff), char(size >> 8),
                              char(complement & 0xff), char(complement >> 8)};
        out.append(head, 5);
        out.append(bytes.data() + offset, length);
        offset += length;
    }
    return out;
}

std::uint32_t crc32(QByteArrayView bytes)
{
    return std::uint32_t(libdeflate_crc32(0, bytes.data(), size_t(bytes.size())));
}

Compressor currentCompressor()
{
    const Compressor replaced = g_compressor.load();
    return replaced ? replaced : &libdeflateDeflate;
}

void setCompressorForTesting(Compressor compressor)
{
    g_compressor.store(compressor);
}

} // namespace DeployPackager
