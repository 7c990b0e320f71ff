#include "foundation/ImageCodec.h"
#include "support/TestMain.h"

#include <QImage>
#include <QTest>

class ImageCodecTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pngNeedsExactlyFourBytesAPixel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("made");
        QTest::newRow("2x2, 15 bytes") << 2 << 2 << 15 << false;
        QTest::newRow("2x2, 16 bytes") << 2 << 2 << 16 << true;
        QTest::newRow("2x2, 17 bytes") << 2 << 2 << 17 << false;
        QTest::newRow("no pixels") << 0 << 0 << 0 << false;
        QTest::newRow("negative sides") << -2 << -2 << 16 << false;
    }
    void pngNeedsExactlyFourBytesAPixel()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        QFETCH(bool, made);
        const std::optional<QByteArray> png = ImageCodec::pngData(QByteArray(bytes, '\x7f'), width, height);
        QCOMPARE(png.has_value(), made);
        if (made) {
            QVERIFY(png->startsWith("\x89PNG\r\n\x1a\n"));
            QCOMPARE(QImage::fromData(*png, "PNG").size(), QSize(width, height));
        }
    }

    void pngKeepsColoursAndAlpha()
    {
        // Premultiplied: half-transparent red is stored as 128, 0, 0, 128.
        const QByteArray rgba("\xff\x00\x00\xff" "\x00\x80\x00\xff" "\x80\x00\x00\x80" "\x00\x00\x00\x00", 16);
        const std::optional<QByteArray> png = ImageCodec::pngData(rgba, 2, 2);
        QVERIFY(png);
        const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.pixel(0, 0), qRgba(255, 0, 0, 255));
        QCOMPARE(image.pixel(1, 0), qRgba(0, 128, 0, 255));
        QCOMPARE(qAlpha(image.pixel(0, 1)), 128);
        QVERIFY(qAbs(qRed(image.pixel(0, 1)) - 255) <= 1);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }
};

QUILLMOR_TEST(ImageCodecTest)
#include "ImageCodecTest.moc"
