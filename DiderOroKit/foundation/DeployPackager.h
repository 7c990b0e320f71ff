#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

// Writes the package of card pictures the bar installs on the DezeRude: a gzip member
// around a ustar archive with two encoded pictures per layer and "config.json". Everything
// is built in memory; only the raw DEFLATE compressor comes from libdeflate.
namespace DeployPackager {

// One card layer: the normal and the pressed picture, both already in the cube's format.
struct Layer {
    int layerId = 0;
    int widgetId = 0;
    QByteArray defaultBin;
    QByteArray pressedBin;
};

using Entry = std::pair<QString, QByteArray>;

// The whole package. Every caller passes false for the checksum flag; true writes the
// short checksum of the vendor's own tool (one octal digit missing).
QByteArray buildTgz(const QList<Layer> &layers, int defaultLayer, bool emulateVendorChecksumBug = false);

// The single-line "config.json" of the layers, keys in the order the bar reads them.
QByteArray configJson(const QList<Layer> &layers, int defaultLayer);

// A ustar archive of the entries in order, ended by two empty blocks.
QByteArray buildUstar(const QList<Entry> &entries, bool emulateVendorChecksumBug = false);

// One gzip member (no name, time 0, OS "unknown") around the raw DEFLATE of `bytes`.
QByteArray gzip(QByteArrayView bytes);

// Raw DEFLATE of `bytes`; falls back to stored blocks when the compressor fails twice.
QByteArray deflate(QByteArrayView bytes);

// Raw DEFLATE made of stored (uncompressed) blocks of at most 65535 bytes.
QByteArray storedBlocks(QByteArrayView bytes);

// The CRC-32 of gzip and ZIP; 0 for no bytes.
std::uint32_t crc32(QByteArrayView bytes);

// The compressor behind deflate(): writes the raw DEFLATE of `input` into `output` and
// returns its length, or 0 when it failed or did not fit in `capacity` bytes.
using Compressor = qsizetype (*)(QByteArrayView input, char *output, qsizetype capacity);
// The compressor in use: libdeflate unless a test replaced it.
Compressor currentCompressor();
// Replaces the compressor for the whole process; nullptr restores libdeflate.
void setCompressorForTesting(Compressor compressor);

} // namespace DeployPackager
