/*
 * Reads card bitmaps, which are tightly packed premultiplied RGBA rows with the top row first, and
 * compares renders with golden pictures. image wraps the bytes and copies them, pixel reads four
 * bytes straight from the array, and opaque scans only the alpha bytes. matches turns the bytes
 * into an image and always writes it to the output folder. It then either rewrites the golden
 * picture, when QUILLMOR_UPDATE_GOLDENS is 1, or counts the pixels whose largest channel
 * difference from the golden is at most kLevels. On failure it also writes the render and a diff
 * picture.
 */
#include "cards/CardProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdlib>

namespace CardProbe {

QImage image(const QByteArray &bytes, int width, int height)
{
    // The byte count must fit the size exactly; for example, 240 × 240 needs 230400 bytes, and
    // anything else gives a null image.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    // A QImage built over external memory does not own it, so copy() detaches the image from
    // bytes; the stride is width × 4.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied).copy();
}

QImage image(const std::optional<QByteArray> &bytes, int width, int height)
{
    return bytes ? image(*bytes, width, height) : QImage();
}

QColor pixel(const QByteArray &bytes, int width, int x, int y)
{
    // Offset of pixel (x, y) in row-major order with four bytes per pixel.
    const qsizetype at = (qsizetype(y) * width + x) * 4;
    const auto byte = [&](qsizetype i) { return int(uchar(bytes.at(at + i))); };
    // The channels are the raw premultiplied bytes, which equal the plain colour only where alpha
    // is 255.
    return QColor(byte(0), byte(1), byte(2), byte(3));
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QString describe(const QColor &color)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

bool opaque(const QByteArray &bytes)
{
    // Starts at byte 3, the first pixel's alpha, and steps one pixel at a time; an empty array
    // counts as opaque.
    for (qsizetype i = 3; i < bytes.size(); i += 4) {
        if (uchar(bytes.at(i)) != 255)
            return false;
    }
    return true;
}

QRectF qtRect(double x, double y, double w, double h, double height)
{
    // Flips the y axis; for example, (16.8, 206.4, 168, 28.8) on a 240 canvas gives y 240 - 235.2
    // = 4.8.
    return QRectF(x, height - (y + h), w, h);
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    const auto same = [](double p, double q) { return std::abs(p - q) < 1e-6; };
    return same(a.x(), b.x()) && same(a.y(), b.y()) && same(a.width(), b.width()) && same(a.height(), b.height());
}

QList<CardKit::TextCall> callsWith(const QList<CardKit::TextCall> &calls, const QString &text)
{
    QList<CardKit::TextCall> found;
    for (const CardKit::TextCall &call : calls) {
        if (call.text == text)
            found.append(call);
    }
    return found;
}

QStringList texts(const QList<CardKit::TextCall> &calls)
{
    QStringList list;
    for (const CardKit::TextCall &call : calls)
        list.append(call.text);
    return list;
}

} // namespace CardProbe

namespace CardGolden {

namespace {
// A pixel counts as matching when no channel differs by more than 6 levels, and at least 99.5 % of
// pixels must match.
constexpr int kLevels = 6;
constexpr double kShareWithin = 0.995;

QString goldenFolder()
{
    return qEnvironmentVariable("QUILLMOR_SOURCE_DIR") + QStringLiteral("/tests/cards/golden");
}
} // namespace

QString outputFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/card-renders");
    // Created on each call, so the first save of a run has a folder to write to.
    QDir().mkpath(folder);
    return folder;
}

bool matches(const QString &name, const QByteArray &bytes, int width, int height, QString *why)
{
    const QImage actual = CardProbe::image(bytes, width, height);
    if (actual.isNull()) {
        *why = name + QStringLiteral(": the bytes do not make a picture");
        return false;
    }
    // Converted to straight alpha, the format the golden is loaded into, so both sides are
    // compared the same way.
    const QImage shown = actual.convertToFormat(QImage::Format_RGBA8888);
    shown.save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    const QString goldenPath = goldenFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    // In update mode the result is only whether the golden was saved; no comparison is made.
    if (qEnvironmentVariable("QUILLMOR_UPDATE_GOLDENS") == QLatin1String("1")) {
        QDir().mkpath(goldenFolder());
        return shown.save(goldenPath);
    }
    // A missing or unreadable golden picture loads as a null image.
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGBA8888);
    if (golden.isNull() || golden.size() != shown.size()) {
        *why = name + QStringLiteral(": no golden picture of this size at ") + goldenPath;
        shown.save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".actual.png"));
        return false;
    }
    QImage diff(shown.size(), QImage::Format_RGBA8888);
    qsizetype within = 0;
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *a = shown.constScanLine(y);
        const uchar *g = golden.constScanLine(y);
        uchar *d = diff.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int most = 0;
            for (int ch = 0; ch < 4; ++ch)
                most = std::max(most, std::abs(int(a[x * 4 + ch]) - int(g[x * 4 + ch])));
            worst = std::max(worst, most);
            within += most <= kLevels ? 1 : 0;
            // Differences in red over a grey copy of the golden.
            const uchar grey = uchar((g[x * 4] + g[x * 4 + 1] + g[x * 4 + 2]) / 6);
            d[x * 4] = most > kLevels ? 255 : grey;
            d[x * 4 + 1] = most > kLevels ? 0 : grey;
            d[x * 4 + 2] = most > kLevels ? 0 : grey;
            d[x * 4 + 3] = 255;
        }
    }
    // For 240 × 240 = 57600 pixels, 99.5 % needs 57312 within, so up to 288 pixels may be off.
    const double share = double(within) / (double(width) * height);
    if (share >= kShareWithin)
        return true;
    shown.save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".actual.png"));
    diff.save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".diff.png"));
    *why = QStringLiteral("%1: %2 % of the pixels within %3 levels (worst %4); see %5")
               .arg(name)
               .arg(share * 100, 0, 'f', 2)
               .arg(kLevels)
               .arg(worst)
               .arg(outputFolder());
    return false;
}

} // namespace CardGolden
