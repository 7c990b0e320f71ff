#include "foundation/ArchiveTools.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/ZipWriter.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
using ZipWriter::Entry;

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}
quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// Every test here runs at 2026-03-14 09:26:53 in UTC (the test time zone).
const quint16 kDosTime = 9 << 11 | 26 << 5 | 53 / 2;
const quint16 kDosDate = 14 | 3 << 5 | (2026 - 1980) << 9;
} // namespace

Q_DECLARE_METATYPE(QList<Entry>)

class ZipWriterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyArchiveIsTheEndRecord()
    {
        QCOMPARE(ZipWriter::archive({}), std::optional<QByteArray>(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
    }

    void oneEntryIsByteExact()
    {
        FakeClock clock;
        const std::optional<QByteArray> zip = ZipWriter::archive({Entry{QStringLiteral("cover.png"), QByteArray("hello")}});
        QVERIFY(zip);
        const QByteArray stamp = QByteArray::fromHex("5a4b6e5c"); // time 0x4b5a, date 0x5c6e
        const QByteArray crcAndSizes = QByteArray::fromHex("86a61036" "05000000" "05000000");
        const QByteArray local = QByteArray::fromHex("504b0304" "1400" "0000" "0000") + stamp + crcAndSizes
            + QByteArray::fromHex("0900" "0000") + "cover.png" + "hello";
        const QByteArray central = QByteArray::fromHex("504b0102" "1400" "1400" "0000" "0000") + stamp + crcAndSizes
            + QByteArray::fromHex("0900" "0000" "0000" "0000" "0000" "00000000" "00000000") + "cover.png";
        const QByteArray end = QByteArray::fromHex("504b0506" "0000" "0000" "0100" "0100") + QByteArray::fromHex("37000000")
            + QByteArray::fromHex("2c000000" "0000");
        QCOMPARE(central.size(), 0x37);
        QCOMPARE(local.size(), 0x2c);
        QCOMPARE(*zip, local + central + end);
        QCOMPARE(u16At(*zip, 10), kDosTime);
        QCOMPARE(u16At(*zip, 12), kDosDate);
    }

    void offsetsFollowEachLocalPart()
    {
        FakeClock clock;
        const QList<Entry> entries{{QStringLiteral("a.png"), QByteArray(1000, 'a')},
                                   {QStringLiteral("empty"), QByteArray()},
                                   {QStringLiteral("icons/button.png"), QByteArray("b")}};
        const QByteArray zip = *ZipWriter::archive(entries);

        qsizetype local = 0;
        QList<qsizetype> offsets;
        for (const Entry &entry : entries) {
            offsets.append(local);
            QCOMPARE(u32At(zip, local), 0x04034b50u);
            QCOMPARE(u32At(zip, local + 14), ZipWriter::crc32(entry.data));
            QCOMPARE(u32At(zip, local + 18), quint32(entry.data.size()));
            QCOMPARE(u32At(zip, local + 22), quint32(entry.data.size()));
            local += 30 + entry.name.size() + entry.data.size();
        }
        QCOMPARE(offsets[1], 30 + 5 + 1000);
        QCOMPARE(u32At(zip, offsets[1] + 14), 0u); // no data, no checksum

        qsizetype central = local;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(u32At(zip, central), 0x02014b50u);
            QCOMPARE(u32At(zip, central + 42), quint32(offsets[i]));
            QCOMPARE(zip.mid(central + 46, entries[i].name.size()), entries[i].name.toUtf8());
            central += 46 + entries[i].name.size();
        }
        QCOMPARE(u32At(zip, central), 0x06054b50u);
        QCOMPARE(u16At(zip, central + 8), quint16(3));
        QCOMPARE(u16At(zip, central + 10), quint16(3));
        QCOMPARE(u32At(zip, central + 12), quint32(central - local));
        QCOMPARE(u32At(zip, central + 16), quint32(local));
        QCOMPARE(zip.size(), central + 22);
    }

    void dosDateTimeInLocalTime_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<quint32>("dos");
        QTest::newRow("an afternoon") << QDateTime(QDate(2026, 3, 14), QTime(15, 26, 53)) << (quint32(kDosDate) << 16 | (15 << 11 | 26 << 5 | 26));
        QTest::newRow("start of 1980") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)) << quint32(0x00210000);
        QTest::newRow("before 1980 counts as 1980")
            << QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)) << (quint32(31 | 12 << 5) << 16 | (23 << 11 | 59 << 5 | 29));
        QTest::newRow("another zone, taken to local time")
            << QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53), QTimeZone(3600))
            << (quint32(kDosDate) << 16 | kDosTime);
    }
    void dosDateTimeInLocalTime()
    {
        QFETCH(QDateTime, at);
        QFETCH(quint32, dos);
        QCOMPARE(ZipWriter::dosDateTime(at), dos);
    }

    void standardToolsReadTheArchive_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::newRow("one picture") << QList<Entry>{{QStringLiteral("cover.png"), QByteArray(5000, '\x89')}};
        QTest::newRow("folders and an empty file")
            << QList<Entry>{{QStringLiteral("icons/button.png"), QByteArray("png bytes")},
                            {QStringLiteral("empty.txt"), QByteArray()},
                            {QStringLiteral("icons/deep/other.bin"), QByteArray(70'000, '\x01')}};
    }
    void standardToolsReadTheArchive()
    {
        QFETCH(QList<Entry>, entries);
        FakeClock clock;
        QTemporaryDir dir;
        Fixture::write(dir.path(), QStringLiteral("asset.zip"), *ZipWriter::archive(entries));

        const auto tested = ArchiveTools::run(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("asset.zip")}, dir.path());
        if (!tested)
            QSKIP("unzip is not installed");
        QVERIFY2(tested->exitCode == 0 && tested->err.isEmpty(), (tested->out + tested->err).constData());
        QVERIFY(tested->out.contains("No errors detected"));

        const auto info = ArchiveTools::run(QStringLiteral("zipinfo"), {QStringLiteral("asset.zip")}, dir.path());
        if (!info)
            QSKIP("zipinfo is not installed");
        QVERIFY2(info->exitCode == 0 && info->err.isEmpty(), info->err.constData());
        const QString listing = QString::fromUtf8(info->out);
        const QRegularExpression summary(QStringLiteral("^%1 files?, ").arg(entries.size()), QRegularExpression::MultilineOption);
        QVERIFY2(summary.match(listing).hasMatch(), qPrintable(listing));
        for (const Entry &entry : entries) {
            const QRegularExpression line(QStringLiteral("\\b%1 b. stor 26-Mar-14 09:26 %2\\n")
                                              .arg(entry.data.size())
                                              .arg(QRegularExpression::escape(entry.name)));
            QVERIFY2(line.match(listing).hasMatch(), qPrintable(listing));
        }

        const QString out = dir.path() + QStringLiteral("/out");
        const auto extracted = ArchiveTools::run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("asset.zip"), QStringLiteral("-d"), out}, dir.path());
        QVERIFY2(extracted->exitCode == 0 && extracted->err.isEmpty(), extracted->err.constData());
        for (const Entry &entry : entries)
            QCOMPARE(Fixture::read(out + QLatin1Char('/') + entry.name), entry.data);
    }

    void limitsOfTheFormatAreRefused_data()
    {
        QTest::addColumn<int>("entryCount");
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("65535 entries") << 65535 << 1 << true;
        QTest::newRow("65536 entries") << 65536 << 1 << false;
        QTest::newRow("name of 65535 bytes") << 1 << 65535 << true;
        QTest::newRow("name of 65536 bytes") << 1 << 65536 << false;
    }
    void limitsOfTheFormatAreRefused()
    {
        QFETCH(int, entryCount);
        QFETCH(int, nameBytes);
        QFETCH(bool, accepted);
        const QList<Entry> entries(entryCount, Entry{QString(nameBytes, QLatin1Char('n')), QByteArray()});
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refusing")));
        const std::optional<QByteArray> zip = ZipWriter::archive(entries);
        QCOMPARE(zip.has_value(), accepted);
        if (accepted)
            QCOMPARE(u16At(*zip, zip->size() - 22 + 10), quint16(entryCount));
    }
};

QUILLMOR_TEST(ZipWriterTest)
#include "ZipWriterTest.moc"
