#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// What every card renderer shares: the bitmap, the canvas, the text and the symbols.
//
// A card bitmap is width x height pixels of premultiplied RGBA (bytes R, G, B, A; rows from
// the top edge down, no gap bytes), the input of the cube's image encoder and of every PNG
// of a card. Card layouts are written with the origin at the bottom-left corner and y
// upward; `Canvas::rect` turns such a rectangle into the painter's.
//
// Everything here is a pure function over its arguments: renderers may run on any thread,
// several at once.
namespace CardKit {

// Sides above this give no canvas (4096 x 4096 x 4 bytes is 64 MiB).
constexpr int maxSide = 4096;

// The rectangle (x, y, w, h) of a layout with its origin at the bottom-left corner, on a
// canvas `height` pixels high, in the painter's coordinates: (x, height - y - h, w, h).
QRectF fromBottomLeft(double x, double y, double w, double h, double height);

// The drawing surface a renderer's step receives.
struct Canvas {
    QPainter &painter;
    double width;
    double height;
    // A layout rectangle (origin bottom-left) in the painter's coordinates.
    QRectF rect(double x, double y, double w, double h) const { return fromBottomLeft(x, y, w, h, height); }
    // A full-width line box 1.3 times the font size whose middle lies at height y.
    QRectF lineCentredOn(double y, double fontSize) const { return rect(0, y - 0.65 * fontSize, width, 1.3 * fontSize); }
};

// Makes a width x height canvas filled top to bottom with a gradient of the two colours,
// runs `draw` on it and returns the bitmap. Nothing when a side is 0 or less or above
// maxSide, or when no image of that size can be made.
std::optional<QByteArray> canvas(int width, int height, const QColor &top, const QColor &bottom,
                                 const std::function<void(Canvas &)> &draw);

// ---- Colours

// Opaque colour from components 0 to 1.
QColor rgb(double red, double green, double blue);
// White with an alpha (0.8 is white 80 %).
QColor white(double alpha = 1.0);
// The system palette's accents the cards use.
QColor systemGreen();
QColor systemRed();
QColor systemOrange();
QColor systemTeal();

// ---- Text

// Black behind a text: its coverage blurred (radius as a designer states it) and moved
// one pixel down.
struct Shadow {
    double alpha = 0.4;
    double blur = 2;
    friend bool operator==(const Shadow &, const Shadow &) = default;
};
// The cards' usual shadow: black 40 %, blur 2.
constexpr Shadow standardShadow{0.4, 2};

enum class Align { left, centre, right, natural };

struct TextStyle {
    double size = 12;  // pixels (the canvas is 72 dpi: points are pixels)
    QFont::Weight weight = QFont::Normal;
    QColor color = Qt::white;
    Align align = Align::natural;
    Shadow shadow = standardShadow;
    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// A text style with the cards' usual shadow, centred unless told otherwise.
inline TextStyle style(double size, QFont::Weight weight, const QColor &color, Align align = Align::centre)
{
    return {size, weight, color, align, standardShadow};
}

// The card font (Lato) at a pixel size and weight, unhinted, without subpixel colours.
QFont font(double size, QFont::Weight weight);

// Draws `text` as one line from the top edge of `rect` (painter coordinates), the tail
// elided to the rectangle's width; line breaks count as spaces.
void text(QPainter &painter, const QString &text, const QRectF &rect, const TextStyle &style);

// One text() call as a TextRecorder saw it.
struct TextCall {
    QString text;   // as given
    QString shown;  // the line drawn, after elision
    QRectF rect;
    TextStyle style;
};

// While one lives, every text() call on its thread is also recorded here (calls on other
// threads are not). For tests that pin what a card writes.
class TextRecorder
{
public:
    TextRecorder();
    ~TextRecorder();
    TextRecorder(const TextRecorder &) = delete;
    TextRecorder &operator=(const TextRecorder &) = delete;
    const QList<TextCall> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    void add(TextCall call) { m_calls.append(std::move(call)); }

private:
    TextRecorder *m_previous;
    QList<TextCall> m_calls;
};

// ---- Symbols

// Draws our own drawing of a symbol name stretched over `rect` (painter coordinates),
// every covered pixel in `color`. A name without a drawing draws nothing.
void symbol(QPainter &painter, const QString &name, const QColor &color, const QRectF &rect);

// The title strip of the titled cards on a side-S canvas: the title top left, the symbol
// top right, both white.
void header(Canvas &canvas, const QString &title, const QString &symbolName, double side);

} // namespace CardKit
