/*
 * Checks the conversion of RGBA pixel buffers to the device image format and the drawing of a
 * QImage into such a buffer. encode writes an eight-byte header. Its first byte is 5 when alpha is
 * kept, giving three bytes per pixel, and otherwise the picture uses two bytes per pixel. The
 * tests rebuild the pixel bytes independently with rgb565 and compare them with encode's output.
 * The rgba tests stretch a source image to a target size and check colours and premultiplied bytes
 * at sample points, and both functions return an empty optional for sizes or buffers they refuse.
 */
#include "foundation/DeviceImage.h"
#include "support/TestMain.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cstring>
#include <memory>

namespace {
QByteArray opaque(int width, int height)
{
    // Every colour byte is 0x80 and every alpha byte 0xff, so the picture holds no translucent
    // pixel until a test plants one.
    QByteArray rgba(qsizetype(width) * height * 4, '\x80');
    for (qsizetype i = 3; i < rgba.size(); i += 4)
        rgba[i] = '\xff';
    return rgba;
}

QByteArray randomRgba(int pixels, quint32 seed)
{
    QByteArray rgba(qsizetype(pixels) * 4, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : rgba)
        byte = char(random.bounded(256));
    return rgba;
}

// The 16-bit colour as the format defines it, written high byte first.
QByteArray rgb565(const QByteArray &rgba, bool withAlpha)
{
    QByteArray out;
    for (qsizetype i = 0; i < rgba.size(); i += 4) {
        // Keeps the top five bits of red, six of green and five of blue: for 0x12 0x34 0x56 this
        // gives 2 << 11 | 13 << 5 | 10 = 0x11aa.
        const quint16 value = quint16((quint8(rgba[i]) >> 3) << 11 | (quint8(rgba[i + 1]) >> 2) << 5 | quint8(rgba[i + 2]) >> 3);
        out += char(value >> 8);
        out += char(value & 0xff);
        // With alpha, the pixel's alpha byte follows unchanged, making three bytes per pixel.
        if (withAlpha)
            out += rgba[i + 3];
    }
    return out;
}

// The R, G, B, A bytes of pixel (x, y) of a buffer `width` pixels wide.
QList<int> pixelAt(const QByteArray &rgba, int width, int x, int y)
{
    // Four bytes per pixel, rows width pixels long, with no row padding.
    const qsizetype at = (qsizetype(y) * width + x) * 4;
    return {quint8(rgba[at]), quint8(rgba[at + 1]), quint8(rgba[at + 2]), quint8(rgba[at + 3])};
}
} // namespace

class DeviceImageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerCarriesFormatSizeAndLength_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("translucentPixel"); // -1: none
        QTest::addColumn<bool>("allowAlpha");
        QTest::addColumn<QByteArray>("header");

        QTest::newRow("240x240 opaque") << 240 << 240 << -1 << true << QByteArray("\x04\xc0\x03\x1e\x00\xc2\x01\x00", 8);
        // A single alpha of 254 on the last pixel is enough to switch to the three-byte format,
        // while with allowAlpha false such a pixel leaves the picture in the two-byte one.
        QTest::newRow("480x480, one pixel of alpha 254")
            << 480 << 480 << 480 * 480 - 1 << true << QByteArray("\x05\x80\x07\x3c\x00\x8c\x0a\x00", 8);
        QTest::newRow("480x480, alpha not allowed")
            << 480 << 480 << 0 << false << QByteArray("\x04\x80\x07\x3c\x00\x08\x07\x00", 8);
        QTest::newRow("widest picture") << 2047 << 1 << -1 << false << QByteArray("\x04\xfc\x3f\x00\xfe\x0f\x00\x00", 8);
        // A zero-sized picture still encodes to just the header.
        QTest::newRow("nothing to draw") << 0 << 0 << -1 << true << QByteArray("\x04\x00\x00\x00\x00\x00\x00\x00", 8);
    }
    void headerCarriesFormatSizeAndLength()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, translucentPixel);
        QFETCH(bool, allowAlpha);
        QFETCH(QByteArray, header);
        QByteArray rgba = opaque(width, height);
        if (translucentPixel >= 0)
            rgba[translucentPixel * 4 + 3] = char(254);
        const std::optional<QByteArray> encoded = DeviceImage::encode(width, height, rgba, allowAlpha);
        QVERIFY(encoded);
        QCOMPARE(encoded->left(8), header);
        // The first header byte decides the pixel size, so the total length is 8 plus width ×
        // height × 2 or 3; for 240 × 240 opaque that is 8 + 115200.
        const int bytesPerPixel = (header[0] == 5) ? 3 : 2;
        QCOMPARE(encoded->size(), 8 + qsizetype(width) * height * bytesPerPixel);
    }

    void pixelsAreRgb565HighByteFirst_data()
    {
        QTest::addColumn<QByteArray>("pixel");
        QTest::addColumn<QByteArray>("opaqueBytes");
        QTest::addColumn<QByteArray>("alphaBytes");
        // This row is the worked example in rgb565, 0x11aa, with the alpha byte 0x80 appended when
        // alpha is kept.
        QTest::newRow("0x12 0x34 0x56") << QByteArray("\x12\x34\x56\x80", 4) << QByteArray("\x11\xaa", 2) << QByteArray("\x11\xaa\x80", 3);
        QTest::newRow("white") << QByteArray("\xff\xff\xff\xfe", 4) << QByteArray("\xff\xff", 2) << QByteArray("\xff\xff\xfe", 3);
        QTest::newRow("red") << QByteArray("\xff\x00\x00\x7f", 4) << QByteArray("\xf8\x00", 2) << QByteArray("\xf8\x00\x7f", 3);
        QTest::newRow("green") << QByteArray("\x00\xff\x00\x01", 4) << QByteArray("\x07\xe0", 2) << QByteArray("\x07\xe0\x01", 3);
        QTest::newRow("blue") << QByteArray("\x00\x00\xff\x00", 4) << QByteArray("\x00\x1f", 2) << QByteArray("\x00\x1f\x00", 3);
        // Red and blue values below 8 and green values below 4 vanish, since only their top bits
        // are kept.
        QTest::newRow("low bits dropped") << QByteArray("\x07\x03\x07\x00", 4) << QByteArray("\x00\x00", 2) << QByteArray("\x00\x00\x00", 3);
    }
    void pixelsAreRgb565HighByteFirst()
    {
        QFETCH(QByteArray, pixel);
        QFETCH(QByteArray, opaqueBytes);
        QFETCH(QByteArray, alphaBytes);
        QCOMPARE(DeviceImage::encode(1, 1, pixel, false)->mid(8), opaqueBytes);
        QCOMPARE(DeviceImage::encode(1, 1, pixel, true)->mid(8), alphaBytes);
    }

    void everyPixelInSourceOrder_data()
    {
        QTest::addColumn<bool>("allowAlpha");
        QTest::newRow("alpha kept") << true;
        QTest::newRow("alpha dropped") << false;
    }
    void everyPixelInSourceOrder()
    {
        QFETCH(bool, allowAlpha);
        // An odd size, so no row or block boundary lines up.
        const QByteArray rgba = randomRgba(37 * 23, 3);
        // An allocation of exactly the picture, so reading past it shows under the sanitizer.
        const std::unique_ptr<char[]> exact(new char[size_t(rgba.size())]);
        std::memcpy(exact.get(), rgba.constData(), size_t(rgba.size()));
        // The view ends exactly at the last pixel byte, 851 × 4.
        const std::optional<QByteArray> encoded = DeviceImage::encode(37, 23, QByteArrayView(exact.get(), rgba.size()), allowAlpha);
        QVERIFY(encoded);
        // Compared against rgb565 of the same bytes, so every pixel must appear in row-major
        // source order.
        QCOMPARE(encoded->mid(8), rgb565(rgba, allowAlpha));
    }

    void aTranslucentPixelAnywhereKeepsAlpha_data()
    {
        QTest::addColumn<int>("pixel");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("end of a scan stretch") << 1023;
        QTest::newRow("start of the next") << 1024;
        // 301 × 7 = 2107 pixels, a count not divisible by four, which leaves a tail after the last
        // group of four.
        QTest::newRow("last, past the last group of four") << 301 * 7 - 1;
    }
    void aTranslucentPixelAnywhereKeepsAlpha()
    {
        QFETCH(int, pixel);
        QByteArray rgba = opaque(301, 7);
        rgba[pixel * 4 + 3] = '\0';
        const std::optional<QByteArray> encoded = DeviceImage::encode(301, 7, rgba, true);
        // Whichever pixel is translucent, the whole picture switches to the three-byte format.
        QCOMPARE(encoded->at(0), char(5));
        // In that format, the alpha of pixel p sits at byte 8 + 3p + 2.
        QCOMPARE(encoded->at(8 + pixel * 3 + 2), '\0');
    }

    void badSizesAndShortBuffersAreRefused_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one byte short") << 240 << 240 << qsizetype(240 * 240 * 4 - 1) << false;
        QTest::newRow("empty buffer") << 2 << 2 << qsizetype(0) << false;
        // A buffer longer than width × height × 4 (17 > 16) is accepted; only a shorter one is
        // refused.
        QTest::newRow("longer buffer") << 2 << 2 << qsizetype(17) << true;
        // Sizes of 2048 or more in either direction are refused, while 2047 still encodes, as
        // headerCarriesFormatSizeAndLength shows.
        QTest::newRow("width 2048") << 2048 << 1 << qsizetype(2048 * 4) << false;
        QTest::newRow("height 2048") << 1 << 2048 << qsizetype(2048 * 4) << false;
        QTest::newRow("negative width") << -1 << 4 << qsizetype(64) << false;
        QTest::newRow("negative height") << 4 << -2 << qsizetype(64) << false;
    }
    void badSizesAndShortBuffersAreRefused()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qsizetype, bytes);
        QFETCH(bool, accepted);
        // At least one byte is allocated, zero-filled, so the view has a valid pointer even when
        // its length is 0.
        const std::unique_ptr<char[]> buffer(new char[size_t(std::max<qsizetype>(bytes, 1))]());
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QCOMPARE(DeviceImage::encode(width, height, QByteArrayView(buffer.get(), bytes), true).has_value(), accepted);
    }

    void drawingStretchesToFill()
    {
        QImage source(2, 2, QImage::Format_ARGB32);
        source.setPixelColor(0, 0, Qt::red);
        source.setPixelColor(1, 0, Qt::green);
        source.setPixelColor(0, 1, Qt::blue);
        source.setPixelColor(1, 1, Qt::white);
        const std::optional<QByteArray> rgba = DeviceImage::rgba(source, 40, 20);
        QVERIFY(rgba);
        QCOMPARE(rgba->size(), 40 * 20 * 4);
        // Each source pixel fills a 20 × 10 quadrant of the 40 × 20 result, and the sample points
        // sit a few pixels inside each quadrant, away from the boundaries between them.
        QCOMPARE(pixelAt(*rgba, 40, 2, 2), (QList<int>{255, 0, 0, 255}));
        QCOMPARE(pixelAt(*rgba, 40, 37, 2), (QList<int>{0, 255, 0, 255}));
        QCOMPARE(pixelAt(*rgba, 40, 2, 17), (QList<int>{0, 0, 255, 255}));
        QCOMPARE(pixelAt(*rgba, 40, 37, 17), (QList<int>{255, 255, 255, 255}));
    }

    void drawingGivesPremultipliedBytes()
    {
        QImage source(1, 1, QImage::Format_ARGB32);
        source.setPixelColor(0, 0, QColor(255, 0, 0, 128));
        const std::optional<QByteArray> rgba = DeviceImage::rgba(source, 3, 3);
        QVERIFY(rgba);
        const QList<int> pixel = pixelAt(*rgba, 3, 1, 1);
        // Red 255 at alpha 128 premultiplies to about 128, and one step of slack allows for
        // rounding.
        QVERIFY2(qAbs(pixel[0] - 128) <= 1 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 128,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(pixel[0]).arg(pixel[1]).arg(pixel[2]).arg(pixel[3])));
        // The alpha of 128 carries into encode, which picks the three-byte format.
        QCOMPARE(DeviceImage::encode(3, 3, *rgba, true)->at(0), char(5));
    }

    void drawingNeedsAnImageAndASize_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::black);
        QTest::newRow("null image") << QImage() << 10 << 10;
        QTest::newRow("no width") << image << 0 << 10;
        QTest::newRow("negative height") << image << 10 << -1;
        // 65536 × 65536 pixels at four bytes each is 2^34 bytes, and this row expects that size to
        // be refused.
        QTest::newRow("too large to address") << image << 65536 << 65536;
    }
    void drawingNeedsAnImageAndASize()
    {
        QFETCH(QImage, image);
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(!DeviceImage::rgba(image, width, height).has_value());
    }
};

QUILLMOR_TEST(DeviceImageTest)
#include "DeviceImageTest.moc"
