#include "foundation/ImageShrink.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

class ImageShrinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitsTheSide_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("shrunk");
        QTest::newRow("small PNG as it is") << QSize(100, 50) << QByteArray("PNG") << QSize(100, 50);
        QTest::newRow("wide PNG, two steps") << QSize(3000, 100) << QByteArray("PNG") << QSize(256, 9);
        QTest::newRow("tall BMP, two steps") << QSize(40, 2000) << QByteArray("BMP") << QSize(5, 256);
        QTest::newRow("JPEG decoded smaller") << QSize(1024, 512) << QByteArray("JPEG") << QSize(256, 128);
        QTest::newRow("just over, one step") << QSize(300, 300) << QByteArray("PNG") << QSize(256, 256);
    }
    void fitsTheSide()
    {
        QFETCH(QSize, picture);
        QFETCH(QByteArray, format);
        QFETCH(QSize, shrunk);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 10));
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, format.constData()))
            QSKIP("no writer for this format");
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        const QImage read = ImageShrink::readWithin(reader, 256);
        QVERIFY(std::abs(read.width() - shrunk.width()) <= 1 && std::abs(read.height() - shrunk.height()) <= 1);
        QVERIFY(read.width() <= 256 && read.height() <= 256);
        // One colour stays that colour through both steps (JPEG a little off).
        const QColor middle = read.pixelColor(read.width() / 2, read.height() / 2);
        QVERIFY2(std::abs(middle.red() - 200) <= 8 && std::abs(middle.green() - 40) <= 8, qPrintable(middle.name()));
    }
};

QUILLMOR_TEST(ImageShrinkTest)
#include "ImageShrinkTest.moc"
