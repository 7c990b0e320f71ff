#pragma once

#include "cards/CardKit.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QRectF>
#include <QString>

#include <optional>

// Small tools for looking at card bitmaps.
namespace CardProbe {

// The bitmap as an image (a copy), null when the bytes do not fit the size.
QImage image(const QByteArray &bytes, int width, int height);
QImage image(const std::optional<QByteArray> &bytes, int width, int height);
// Red, green, blue and alpha of one pixel, Qt coordinates (top-left origin).
QColor pixel(const QByteArray &bytes, int width, int x, int y);
// Whether every channel of `actual` lies within `tolerance` of `expected` (alpha included).
bool near(const QColor &actual, const QColor &expected, int tolerance);
QString describe(const QColor &color);
// Whether every pixel is opaque.
bool opaque(const QByteArray &bytes);

// A layout rectangle (origin bottom-left) on a canvas `height` high, in Qt coordinates:
// written out here so tests do not lean on the kit's own conversion.
QRectF qtRect(double x, double y, double w, double h, double height);
// Equal within a millionth of a pixel.
bool sameRect(const QRectF &a, const QRectF &b);

// The calls a card made whose text is `text` (as given).
QList<CardKit::TextCall> callsWith(const QList<CardKit::TextCall> &calls, const QString &text);
QStringList texts(const QList<CardKit::TextCall> &calls);

} // namespace CardProbe

// Sets the application's default locale while in scope (the cards read the user's locale
// through it).
class ScopedLocale
{
public:
    explicit ScopedLocale(const QString &name) : m_previous(QLocale()) { QLocale::setDefault(QLocale(name)); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// The card pictures: each test render is written under the build folder for a look, and
// compared with the golden picture of its name in tests/cards/golden.
namespace CardGolden {

// The folder the renders are written to.
QString outputFolder();
// Compares `bytes` (width x height) with the golden of `name`: at most 6 levels off per
// channel on 99.5 % of the pixels. On failure writes "<name>.actual.png" and
// "<name>.diff.png" next to the render and explains in `why`. With
// QUILLMOR_UPDATE_GOLDENS=1 it rewrites the golden instead and passes.
bool matches(const QString &name, const QByteArray &bytes, int width, int height, QString *why);

} // namespace CardGolden
