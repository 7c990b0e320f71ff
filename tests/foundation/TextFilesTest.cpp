#include "foundation/TextFiles.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QTest>

class TextFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readUpToGivesWhatReadWouldGive_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qint64>("maxSize");
        QTest::newRow("empty") << qsizetype(0) << qint64(100);
        QTest::newRow("small under a large cap") << qsizetype(10) << qint64(64) * 1024 * 1024 + 1;
        QTest::newRow("exactly the cap") << qsizetype(100) << qint64(100);
        QTest::newRow("over the cap: cut there") << qsizetype(101) << qint64(100);
        QTest::newRow("several steps, cut inside one") << qsizetype(300'000) << qint64(200'001);
        QTest::newRow("several steps, all of it") << qsizetype(300'000) << qint64(10'000'001);
        QTest::newRow("no room") << qsizetype(5) << qint64(0);
    }
    void readUpToGivesWhatReadWouldGive()
    {
        QFETCH(qsizetype, size);
        QFETCH(qint64, maxSize);
        QByteArray content(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char(i * 7 + i / 251);
        QBuffer device(&content);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray bytes = TextFiles::readUpTo(device, maxSize);
        QCOMPARE(bytes, content.left(qsizetype(std::min<qint64>(size, maxSize))));
        // The cap is a bound, not a size: a small file never holds the cap's memory.
        QVERIFY2(bytes.capacity() <= 2 * std::max<qsizetype>(bytes.size(), 64 * 1024),
                 qPrintable(QString::number(bytes.capacity())));
    }
};

QUILLMOR_TEST(TextFilesTest)
#include "TextFilesTest.moc"
