#include "foundation/ImageShrink.h"
#include "support/TestMain.h"
#include "support/TinyGif.h"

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

    // The canvas is what the decoder fills; the reader's size() names the first frame's
    // extent instead when the screen looks far larger than the frame.
    void gifCanvas_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("gif");
        const QByteArray graphicControl("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
        const QByteArray comment("\x21\xfe\x03" "abc" "\x02" "de" "\x00", 10);
        QTest::newRow("the screen as given") << TinyGif::make({1273, 8108}) << QSize(1273, 8108) << true;
        QTest::newRow("an empty screen takes the frame's extent")
            << TinyGif::make({0, 0}, {512, 256, 256, 17408}) << QSize(768, 17664) << true;
        QTest::newRow("only the empty side from the frame") << TinyGif::make({300, 0}, {0, 5, 10, 20}) << QSize(300, 25) << true;
        QTest::newRow("extensions before the frame")
            << TinyGif::make({0, 0}, {0, 0, 40, 30}, graphicControl + comment) << QSize(40, 30) << true;
        QTest::newRow("ends before the frame") << TinyGif::make({0, 0}).left(20) << QSize() << true;
        QTest::newRow("ends inside the screen") << QByteArray("GIF87a\x10\x00") << QSize() << true;
        QTest::newRow("not a GIF") << QByteArray("\x89PNG\r\n\x1a\n") << QSize() << false;
    }
    void gifCanvas()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, canvas);
        QFETCH(bool, gif);
        const std::optional<QSize> read = ImageShrink::gifCanvas(bytes);
        QCOMPARE(read.has_value(), gif);
        if (read)
            QCOMPARE(*read, canvas);
    }

    // A GIF of a few dozen bytes is read only when its canvas is within the cap: past it the
    // decoder would clear the whole canvas first.
    void gifCanvasIsCapped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("read");
        QTest::newRow("2048 x 2048 screen") << TinyGif::make({2048, 2048}) << QSize(256, 256);
        QTest::newRow("one row more") << TinyGif::make({2048, 2049}) << QSize(0, 0);
        QTest::newRow("tall screen, tiny frame") << TinyGif::make({1273, 8108}) << QSize(0, 0);
        QTest::newRow("empty screen, tall frame") << TinyGif::make({0, 0}, {512, 256, 256, 17408}) << QSize(0, 0);
        QTest::newRow("empty screen, no frame") << TinyGif::make({0, 0}).left(20) << QSize(0, 0);
        QTest::newRow("small") << TinyGif::make({16, 8}) << QSize(16, 8);
    }
    void gifCanvasIsCapped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, read);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        QCOMPARE(ImageShrink::canvasWithinLimit(reader), !read.isEmpty());
        QCOMPARE(in.pos(), qint64(0));
        QCOMPARE(ImageShrink::readWithin(reader, 256).size(), read);
    }
};

QUILLMOR_TEST(ImageShrinkTest)
#include "ImageShrinkTest.moc"
