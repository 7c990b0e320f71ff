/*
 * Checks the packager's output formats byte by byte: the config JSON, the ustar archive with both
 * its standard and vendor checksum, raw DEFLATE stored blocks, the compressor fallback chain, the
 * gzip member and its CRC-32, and the finished .tar.gz. A swappable compressor seam lets tests
 * force failures. The test compressors below record the buffer capacity of each of their calls in
 * shared globals, which useCompressor resets and cleanup sets back to zlib after each test
 * function. Generated inputs come from seeded generators, so every run sees the same bytes.
 * Independent helpers recompute checksums, CRCs and little-endian fields to check the packager
 * against, and finished packages also go through the system gzip and tar when these are installed.
 */
#include "foundation/ArchiveTools.h"
#include "foundation/DeployPackager.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
using DeployPackager::Layer;

// How the compressor seam behaves in a test.
enum class Compress { Zlib, AlwaysFail, FailFirst };
// Capacity passed to each call of a test compressor, in call order; deflateFallsBackInOrder reads
// it to tell how many attempts the packager made and with which buffer sizes.
QList<qsizetype> g_capacities;
// Number of calls failFirstCompressor has seen, so that only its first one fails.
int g_calls = 0;

// Returning zero produced bytes counts as failure, so every attempt ends in the stored-block
// fallback.
qsizetype failingCompressor(QByteArrayView, char *, qsizetype capacity)
{
    g_capacities.append(capacity);
    return 0;
}
qsizetype failFirstCompressor(QByteArrayView input, char *output, qsizetype capacity)
{
    g_capacities.append(capacity);
    // Post-increment: the first call sees 0 and fails, and every later call compresses.
    if (g_calls++ == 0)
        return 0;
    // Resetting the seam with nullptr, as Compress::Zlib does, makes currentCompressor the real
    // one; reinstalling this function afterwards keeps later calls recorded.
    DeployPackager::setCompressorForTesting(nullptr);
    const qsizetype produced = DeployPackager::currentCompressor()(input, output, capacity);
    DeployPackager::setCompressorForTesting(&failFirstCompressor);
    return produced;
}

// Must run before the code under test, so the call log and the counter start empty for that case.
void useCompressor(Compress mode)
{
    g_capacities.clear();
    g_calls = 0;
    switch (mode) {
    case Compress::Zlib: DeployPackager::setCompressorForTesting(nullptr); break;
    case Compress::AlwaysFail: DeployPackager::setCompressorForTesting(&failingCompressor); break;
    case Compress::FailFirst: DeployPackager::setCompressorForTesting(&failFirstCompressor); break;
    }
}

// The CRC-32 exactly as the format defines it: bit by bit, reflected polynomial.
quint32 bitwiseCrc32(const QByteArray &bytes)
{
    // Standard CRC-32 register: start with all ones, shift right one bit at a time and XOR the
    // reflected polynomial when the low bit was set, then complement at the end; for empty input
    // the two complements cancel to 0.
    quint32 crc = 0xffffffff;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
    }
    return ~crc;
}

// The same seed gives the same bytes on every run, so failures reproduce.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Something like a drawn card: long runs of a few colours with noise in between.
QByteArray picture(qsizetype size, quint32 seed)
{
    // Two of every three 97-byte stretches are overwritten: bytes 0..96 stay random, 97..290
    // become one value, and 291..387 are random again. The fill value steps through five bytes
    // every 4096 positions, which gives DEFLATE long runs to shrink.
    QByteArray bytes = noise(size, seed);
    for (qsizetype i = 0; i < size; ++i) {
        if ((i / 97) % 3 != 0)
            bytes[i] = char(0x42 + (i / 4096) % 5);
    }
    return bytes;
}

QByteArray field(const QByteArray &header, int offset, int length)
{
    return header.mid(offset, length);
}

// Reads four bytes least significant first, the order in which gzip stores its CRC and length
// trailer.
quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}

// Taken by value because the checksum field (bytes 148 to 155) is blanked to eight spaces before
// summing, which is how ustar defines its header checksum.
unsigned headerSum(QByteArray header)
{
    header.replace(148, 8, QByteArray(8, ' '));
    unsigned sum = 0;
    for (char byte : header)
        sum += quint8(byte);
    return sum;
}

QList<Layer> sampleLayers()
{
    // Mixes large compressible images with a one-byte and an empty one, so zero-length and short
    // entries go through both compression and tar padding.
    return {Layer{1, 3, picture(691208, 1), picture(691208, 2)}, Layer{2, 7, picture(1000, 3), QByteArray("p", 1)},
            Layer{5, 12, QByteArray(), picture(512, 4)}};
}
} // namespace

Q_DECLARE_METATYPE(Compress)
Q_DECLARE_METATYPE(QList<Layer>)

class DeployPackagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function, so a failing seam set by one test never leaks into the next.
    void cleanup() { useCompressor(Compress::Zlib); }

    void configJsonListsLayersInOrder_data()
    {
        QTest::addColumn<QList<Layer>>("layers");
        QTest::addColumn<int>("defaultLayer");
        QTest::addColumn<QByteArray>("json");
        // The default layer is written as given, even when no layer carries that id.
        QTest::newRow("no layers") << QList<Layer>{} << 1 << QByteArray(R"({"defaultLayer":1,"layers":[]})");
        QTest::newRow("two layers")
            << QList<Layer>{Layer{1, 1, {}, {}}, Layer{2, 2, {}, {}}} << 1
            << QByteArray(R"({"defaultLayer":1,"layers":[{"id":1,"items":[{"id":1,"type":1}]},{"id":2,"items":[{"id":2,"type":1}]}]})");
        // Layers appear in the order passed, not sorted by id.
        QTest::newRow("ids differ, kept in the given order")
            << QList<Layer>{Layer{9, 40, {}, {}}, Layer{3, 10, {}, {}}} << 3
            << QByteArray(R"({"defaultLayer":3,"layers":[{"id":9,"items":[{"id":40,"type":1}]},{"id":3,"items":[{"id":10,"type":1}]}]})");
    }
    void configJsonListsLayersInOrder()
    {
        QFETCH(QList<Layer>, layers);
        QFETCH(int, defaultLayer);
        QFETCH(QByteArray, json);
        QCOMPARE(DeployPackager::configJson(layers, defaultLayer), json);
    }

    void ustarHeaderIsByteExact()
    {
        const QByteArray tar = DeployPackager::buildUstar({{QStringLiteral("com_res3/default.bin"), QByteArray("x")}});
        // One header block, one data block padded out from a single byte, and the two zero blocks
        // that end a tar archive.
        QCOMPARE(tar.size(), 512 + 512 + 1024);
        const QByteArray header = tar.left(512);
        // Field offsets follow the ustar header: name, mode, uid, gid, size, mtime, checksum,
        // type, link name, magic and version, owner and group names, then zeros to the end of the
        // block.
        QCOMPARE(field(header, 0, 100), QByteArray("com_res3/default.bin").leftJustified(100, '\0'));
        QCOMPARE(field(header, 100, 8), QByteArray("0000644\0", 8));
        QCOMPARE(field(header, 108, 8), QByteArray("0000000\0", 8));
        QCOMPARE(field(header, 116, 8), QByteArray("0000000\0", 8));
        // Size and mtime are eleven octal digits plus a NUL; an mtime of zero is what tar later
        // lists as 1970-01-01.
        QCOMPARE(field(header, 124, 12), QByteArray("00000000001\0", 12));
        QCOMPARE(field(header, 136, 12), QByteArray("00000000000\0", 12));
        QCOMPARE(field(header, 156, 1), QByteArray("0"));
        QCOMPARE(field(header, 157, 100), QByteArray(100, '\0'));
        QCOMPARE(field(header, 257, 8), QByteArray("ustar\0" "00", 8));
        QCOMPARE(field(header, 265, 32), QByteArray("root").leftJustified(32, '\0'));
        QCOMPARE(field(header, 297, 32), QByteArray("root").leftJustified(32, '\0'));
        QCOMPARE(field(header, 329, 183), QByteArray(183, '\0'));
        // Six octal digits, a NUL, then a space. The sum is recomputed here with the field
        // blanked, so it must match what buildUstar wrote.
        const QByteArray checksum = QByteArray::number(headerSum(header), 8).rightJustified(6, '0') + '\0' + ' ';
        QCOMPARE(field(header, 148, 8), checksum);
        QCOMPARE(tar.mid(512, 1), QByteArray("x"));
        QCOMPARE(tar.mid(513), QByteArray(511 + 1024, '\0'));
    }

    // The vendor checksum keeps only the first five of the six octal digits, so the field no
    // longer holds the real sum, while every other header byte stays as in the standard form.
    void vendorChecksumDropsTheLastDigit()
    {
        const QList<DeployPackager::Entry> entries{{QStringLiteral("config.json"), QByteArray("{}")}};
        const QByteArray good = DeployPackager::buildUstar(entries, false);
        const QByteArray bad = DeployPackager::buildUstar(entries, true);
        const QByteArray digits = QByteArray::number(headerSum(good.left(512)), 8).rightJustified(6, '0');
        QCOMPARE(field(bad, 148, 8), digits.left(5) + QByteArray("\0\0 ", 3));
        QCOMPARE(bad.left(148), good.left(148));
        QCOMPARE(bad.mid(156), good.mid(156));
        // Confirms that the vendor field really differs from the true sum, which is why
        // standardTarRefusesTheVendorChecksum expects tar to fail.
        QVERIFY(QByteArray::number(headerSum(bad.left(512)), 8) != digits.left(5));
    }

    void entriesArePaddedToWholeBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("nextHeaderAt");
        // nextHeaderAt is where the second header starts: 512 for the header plus the data rounded
        // up to a multiple of 512. For example, 513 bytes take two blocks, so the next header is
        // at 512 + 1024 = 1536.
        QTest::newRow("empty") << 0 << 512;
        QTest::newRow("one byte") << 1 << 1024;
        QTest::newRow("511 bytes") << 511 << 1024;
        QTest::newRow("a whole block") << 512 << 1024;
        QTest::newRow("one past a block") << 513 << 1536;
    }
    void entriesArePaddedToWholeBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, nextHeaderAt);
        const QByteArray data(size, 'd');
        const QByteArray tar = DeployPackager::buildUstar({{QStringLiteral("a.bin"), data}, {QStringLiteral("b.bin"), data}});
        QCOMPARE(tar.mid(512, size), data);
        QCOMPARE(tar.mid(512 + size, nextHeaderAt - 512 - size), QByteArray(nextHeaderAt - 512 - size, '\0'));
        QCOMPARE(tar.mid(nextHeaderAt, 5), QByteArray("b.bin"));
        // Two equal entries take nextHeaderAt bytes each, then 1024 zero bytes end the archive:
        // for 513 bytes that is 2 × 1536 + 1024 = 4096.
        QCOMPARE(tar.size(), 2 * nextHeaderAt + 1024);
        QCOMPARE(tar.right(1024), QByteArray(1024, '\0'));
    }

    void longNamesAreCutWithoutTerminator()
    {
        // 9 + 120 = 129 bytes, so the name fills all 100 bytes of its field with no NUL left, and
        // the mode field follows right after it.
        const QString name = QStringLiteral("com_res1/") + QString(120, QLatin1Char('n'));
        const QByteArray tar = DeployPackager::buildUstar({{name, QByteArray("z")}});
        QCOMPARE(tar.left(100), name.toUtf8().left(100));
        QCOMPARE(tar.mid(100, 8), QByteArray("0000644\0", 8));
    }

    void storedBlocksSplitAt65535_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blockLengths");
        // Even empty input yields one final block of length zero.
        QTest::newRow("empty") << 0 << QList<int>{0};
        QTest::newRow("one byte") << 1 << QList<int>{1};
        QTest::newRow("65535 bytes") << 65535 << QList<int>{65535};
        QTest::newRow("65536 bytes") << 65536 << QList<int>{65535, 1};
        // 140000 = 2 × 65535 + 8930.
        QTest::newRow("three blocks") << 140000 << QList<int>{65535, 65535, 8930};
    }
    void storedBlocksSplitAt65535()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, blockLengths);
        const QByteArray input = noise(size, 7);
        const QByteArray out = DeployPackager::storedBlocks(input);
        qsizetype at = 0;
        for (qsizetype i = 0; i < blockLengths.size(); ++i) {
            const int length = blockLengths[i];
            const bool last = i == blockLengths.size() - 1;
            // Each stored block starts with a byte whose low bit marks the final block, then the
            // length and its ones' complement, both two bytes least significant first.
            const char head[5] = {char(last ? 1 : 0), char(length & 0xff), char(length >> 8), char(~length & 0xff),
                                  char((~length >> 8) & 0xff)};
            QCOMPARE(out.mid(at, 5), QByteArray(head, 5));
            at += 5 + length;
        }
        // The headers and their data account for all the output, so nothing trails the last block.
        QCOMPARE(at, out.size());
        QCOMPARE(ArchiveTools::inflateRaw(out), std::optional<QByteArray>(input));
    }

    void deflateFallsBackInOrder_data()
    {
        QTest::addColumn<Compress>("mode");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("stored");
        // attempts counts calls into the seam; the real zlib compressor records none, so a working
        // compressor shows 0.
        QTest::newRow("compressor works") << Compress::Zlib << 0 << false;
        QTest::newRow("first attempt fails") << Compress::FailFirst << 2 << false;
        QTest::newRow("compressor fails") << Compress::AlwaysFail << 2 << true;
    }
    void deflateFallsBackInOrder()
    {
        QFETCH(Compress, mode);
        QFETCH(int, attempts);
        QFETCH(bool, stored);
        const QByteArray input = picture(100'001, 9);
        useCompressor(mode);
        const QByteArray out = DeployPackager::deflate(input);
        QCOMPARE(g_capacities.size(), attempts);
        if (attempts == 2)
            QCOMPARE(g_capacities, (QList<qsizetype>{100'001 + 4096, 100'001 + 50'000 + 65536}));
        // Only when both attempts fail does the output equal the stored-block form; otherwise it
        // must be smaller than the input.
        QCOMPARE(out == DeployPackager::storedBlocks(input), stored);
        if (!stored)
            QVERIFY(out.size() < input.size());
        QCOMPARE(ArchiveTools::inflateRaw(out), std::optional<QByteArray>(input));
    }

    void deflateOfNothingIsOneEmptyStoredBlock()
    {
        useCompressor(Compress::AlwaysFail);
        // This is exactly the block storedBlocksSplitAt65535 expects for empty input, and the
        // empty log shows that deflate returns it without calling the compressor.
        QCOMPARE(DeployPackager::deflate({}), QByteArray("\x01\x00\x00\xff\xff", 5));
        QVERIFY(g_capacities.isEmpty());
    }

    void incompressibleInputStillCompresses()
    {
        // Random bytes grow a little under DEFLATE but fit the first buffer.
        const QByteArray input = noise(300'000, 11);
        // A plain round trip through inflateRaw with the real compressor and no forced fallback.
        QCOMPARE(ArchiveTools::inflateRaw(DeployPackager::deflate(input)), std::optional<QByteArray>(input));
    }

    void gzipFramesTheStream_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, cube");
        QTest::newRow("picture") << picture(200'000, 13);
    }
    void gzipFramesTheStream()
    {
        QFETCH(QByteArray, input);
        const QByteArray member = DeployPackager::gzip(input);
        // The fixed ten-byte gzip header, expected byte for byte whatever the input.
        QCOMPARE(member.left(10), QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
        // The eight-byte trailer holds the CRC-32 of the uncompressed input, then its length, both
        // least significant first; the length is compared as a 32-bit value.
        QCOMPARE(littleEndian32(member, member.size() - 8), bitwiseCrc32(input));
        QCOMPARE(littleEndian32(member, member.size() - 4), quint32(input.size()));
        // Between the header and the trailer lies exactly what deflate returns for the same input.
        QCOMPARE(member.mid(10, member.size() - 18), DeployPackager::deflate(input));
        QCOMPARE(ArchiveTools::gunzip(member), std::optional<QByteArray>(input));
    }

    void crc32IsTheStandardOne_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("empty") << QByteArray() << quint32(0);
        // The well-known CRC-32 check value for "123456789".
        QTest::newRow("check value") << QByteArray("123456789") << quint32(0xcbf43926);
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414fa339);
        const QByteArray random = noise(70'001, 5);
        // A longer random input is checked against the bit-by-bit definition above rather than
        // against a fixed value.
        QTest::newRow("random, against the bitwise definition") << random << bitwiseCrc32(random);
    }
    void crc32IsTheStandardOne()
    {
        QFETCH(QByteArray, input);
        QFETCH(quint32, crc);
        QCOMPARE(DeployPackager::crc32(input), crc);
    }

    void packagePassesStandardTools_data()
    {
        QTest::addColumn<QList<Layer>>("layers");
        QTest::addColumn<Compress>("mode");
        QTest::newRow("three layers") << sampleLayers() << Compress::Zlib;
        QTest::newRow("three layers, stored blocks") << sampleLayers() << Compress::AlwaysFail;
        QTest::newRow("three layers, second attempt") << sampleLayers() << Compress::FailFirst;
        QTest::newRow("no layers") << QList<Layer>{} << Compress::Zlib;
    }
    void packagePassesStandardTools()
    {
        QFETCH(QList<Layer>, layers);
        QFETCH(Compress, mode);
        useCompressor(mode);
        // The last argument false picks the standard tar checksum;
        // standardTarRefusesTheVendorChecksum passes true to get the vendor one.
        const QByteArray package = DeployPackager::buildTgz(layers, 1, false);

        // Expected entry order: for each layer its default image and then its pressed image under
        // com_res<widgetId>, with config.json last; with no layers, only config.json remains.
        QList<DeployPackager::Entry> expected;
        for (const Layer &layer : layers) {
            expected.append({QStringLiteral("com_res%1/default.bin").arg(layer.widgetId), layer.defaultBin});
            expected.append({QStringLiteral("com_res%1/pressed.bin").arg(layer.widgetId), layer.pressedBin});
        }
        expected.append({QStringLiteral("config.json"), DeployPackager::configJson(layers, 1)});
        // The decompressed package must equal, byte for byte, the tar built directly from that
        // list.
        QCOMPARE(ArchiveTools::gunzip(package), std::optional<QByteArray>(DeployPackager::buildUstar(expected)));

        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("cards.tar.gz"), package);
        // An empty result from run is taken to mean the tool is absent, and the rest of the test
        // is skipped.
        const auto tested = ArchiveTools::run(QStringLiteral("gzip"), {QStringLiteral("-t"), QStringLiteral("cards.tar.gz")}, dir.path());
        if (!tested)
            QSKIP("gzip is not installed");
        // Passing also requires gzip to print nothing on stderr.
        QVERIFY2(tested->exitCode == 0 && tested->err.isEmpty(), tested->err.constData());

        const auto listed = ArchiveTools::run(QStringLiteral("tar"), {QStringLiteral("tvzf"), QStringLiteral("cards.tar.gz")}, dir.path());
        if (!listed)
            QSKIP("tar is not installed");
        QVERIFY2(listed->exitCode == 0 && listed->err.isEmpty(), listed->err.constData());
        const QStringList lines = QString::fromUtf8(listed->out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Each listed line must show mode 0644, root as owner and group, the exact size, an
            // mtime of zero and the name; names are regex-escaped because they contain dots.
            const QRegularExpression line(QStringLiteral("^-rw-r--r-- root/root +%1 1970-01-01 00:00 %2$")
                                              .arg(expected[i].second.size())
                                              .arg(QRegularExpression::escape(expected[i].first)));
            QVERIFY2(line.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        }

        const QString out = dir.path() + QStringLiteral("/out");
        QDir().mkpath(out);
        // Runs inside out with a relative path back to the package, so the extracted files land
        // under out.
        const auto extracted = ArchiveTools::run(QStringLiteral("tar"), {QStringLiteral("xzf"), QStringLiteral("../cards.tar.gz")}, out);
        // Here an empty result fails instead of skipping, since tar has already run in the listing
        // step above.
        QVERIFY2(extracted && extracted->exitCode == 0, extracted ? extracted->err.constData() : "");
        for (const auto &[name, data] : expected)
            QCOMPARE(Fixture::read(out + QLatin1Char('/') + name), data);
    }

    void standardTarRefusesTheVendorChecksum()
    {
        QTemporaryDir dir;
        const QByteArray package = DeployPackager::buildTgz({Layer{1, 1, QByteArray("a"), QByteArray("b")}}, 1, true);
        Fixture::write(dir.path(), QStringLiteral("vendor.tar.gz"), package);
        const auto listed = ArchiveTools::run(QStringLiteral("tar"), {QStringLiteral("tvzf"), QStringLiteral("vendor.tar.gz")}, dir.path());
        if (!listed)
            QSKIP("tar is not installed");
        // Only a nonzero exit is required, whatever tar prints.
        QVERIFY(listed->exitCode != 0);
        // The gzip layer itself is sound.
        QVERIFY(ArchiveTools::gunzip(package).has_value());
    }
};

QUILLMOR_TEST(DeployPackagerTest)
#include "DeployPackagerTest.moc"
