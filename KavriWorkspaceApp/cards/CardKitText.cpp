// The text half of the card kit: the bundled font, one-line text and its shadow.
#include "cards/CardKit.h"
#include "core/AppLogging.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QRawFont>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

// The fonts live in a static library: its resources must be registered by hand.
static void registerCardFonts()
{
    Q_INIT_RESOURCE(cardfonts);
}

namespace {

struct CardFace {
    QString family;
    // The font's own line ascent (its hhea table) per unit of size. Lines are laid out with
    // it: the first baseline lies this far below the top of a text's rectangle.
    double ascent = 0.987;
};

// Reads the hhea ascender and the head units per em of a TrueType font.
std::optional<double> ascentOf(const QByteArray &fontData)
{
    const QRawFont raw(fontData, 12);
    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    if (head.size() < 20 || hhea.size() < 6)
        return std::nullopt;
    const auto u16 = [](const QByteArray &table, int at) { return (quint16(uchar(table.at(at))) << 8) | uchar(table.at(at + 1)); };
    const int unitsPerEm = u16(head, 18);
    const auto ascender = qint16(u16(hhea, 4));
    if (unitsPerEm <= 0 || ascender <= 0)
        return std::nullopt;
    return double(ascender) / unitsPerEm;
}

// Lato 2.0 in the four weights the cards use. Its digits have one advance in every face,
// so figures keep their places as they change.
const CardFace &cardFace()
{
    static const CardFace face = [] {
        registerCardFonts();
        CardFace loaded;
        for (const char *style : {"Regular", "Medium", "Semibold", "Bold"}) {
            QFile file(QStringLiteral(":/cardfonts/Lato-%1.ttf").arg(QLatin1String(style)));
            const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
            if (id < 0) {
                qCWarning(lcCards) << "cannot load the card font" << file.fileName();
                continue;
            }
            if (loaded.family.isEmpty()) {
                loaded.family = QFontDatabase::applicationFontFamilies(id).value(0);
                loaded.ascent = ascentOf(data).value_or(loaded.ascent);
            }
        }
        if (loaded.family.isEmpty())
            loaded.family = QStringLiteral("Lato");
        return loaded;
    }();
    return face;
}

// The recorder of this thread, if a test installed one.
thread_local CardKit::TextRecorder *t_recorder = nullptr;

// Box widths whose three passes come closest to a Gaussian of deviation sigma.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[size_t(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// One box pass along rows (step 1) or columns (step = stride), zero outside.
void boxPass(std::vector<float> &data, std::vector<float> &scratch, int width, int height, int boxWidth, bool alongRows)
{
    const int radius = boxWidth / 2;
    if (radius <= 0)
        return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const size_t base = alongRows ? size_t(line) * size_t(width) : size_t(line);
        float sum = 0;
        for (int i = 0; i < radius && i < length; ++i)
            sum += data[base + size_t(i) * size_t(step)];
        for (int i = 0; i < length; ++i) {
            const int in = i + radius;
            const int out = i - radius - 1;
            if (in < length)
                sum += data[base + size_t(in) * size_t(step)];
            if (out >= 0)
                sum -= data[base + size_t(out) * size_t(step)];
            scratch[base + size_t(i) * size_t(step)] = sum * scale;
        }
    }
    data.swap(scratch);
}

// The shadow of one line: the text's coverage, blurred, in black at the shadow's alpha,
// one pixel below the text.
void drawShadow(QPainter &painter, const QFont &font, const QFontMetricsF &metrics, const QString &line, QPointF origin,
                const CardKit::Shadow &shadow)
{
    // A designer's blur radius is about two standard deviations.
    const std::array<int, 3> widths = boxWidths(std::max(shadow.blur, 0.0) / 2.0);
    int reach = 1;
    for (int w : widths)
        reach += w / 2;
    QRect area = metrics.boundingRect(line).translated(origin).toAlignedRect().adjusted(-reach, -reach, reach, reach);
    if (const QPaintDevice *device = painter.device())
        area &= QRect(-reach, -reach, device->width() + 2 * reach, device->height() + 2 * reach);
    if (area.isEmpty())
        return;

    // Black text on a clear layer: its alpha is the coverage. The layer is in the canvas's
    // own format, so drawing it back needs no conversion.
    QImage coverage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull())
        return;
    coverage.fill(Qt::transparent);
    coverage.setDotsPerMeterX(painter.device()->logicalDpiX() * 10000 / 254);
    coverage.setDotsPerMeterY(painter.device()->logicalDpiY() * 10000 / 254);
    {
        QPainter layer(&coverage);
        layer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        layer.setFont(font);
        layer.setPen(Qt::black);
        layer.drawText(origin - QPointF(area.topLeft()), line);
    }

    const int w = coverage.width();
    const int h = coverage.height();
    std::vector<float> data(size_t(w) * size_t(h));
    std::vector<float> scratch(data.size());
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            data[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x]));
    }
    for (int width : widths) {
        boxPass(data, scratch, w, h, width, true);
        boxPass(data, scratch, w, h, width, false);
    }
    const float alpha = float(std::clamp(shadow.alpha, 0.0, 1.0));
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(coverage.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = int(std::clamp(data[size_t(y) * size_t(w) + size_t(x)] * alpha + 0.5f, 0.0f, 255.0f));
            row[x] = qRgba(0, 0, 0, a);  // black, premultiplied
        }
    }
    painter.drawImage(area.topLeft() + QPoint(0, 1), coverage);
}

QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(QChar::LineSeparator) || c == QChar(QChar::ParagraphSeparator))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

namespace CardKit {

QFont font(double size, QFont::Weight weight)
{
    QFont f(cardFace().family);
    f.setPointSizeF(std::max(size, 0.01));
    f.setWeight(weight);
    // The same pixels on every machine, whatever the desktop's font settings say.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return f;
}

void text(QPainter &painter, const QString &text, const QRectF &rect, const TextStyle &style)
{
    const QFont f = font(style.size, style.weight);
    const QFontMetricsF metrics(f, painter.device());
    const QString shown = rect.width() > 0 ? metrics.elidedText(oneLine(text), Qt::ElideRight, rect.width()) : QString();
    if (t_recorder)
        t_recorder->add({text, shown, rect, style});
    if (shown.isEmpty() || !(style.size > 0))
        return;

    Align align = style.align;
    if (align == Align::natural)
        align = shown.isRightToLeft() ? Align::right : Align::left;
    const double advance = metrics.horizontalAdvance(shown);
    double x = rect.left();
    if (align == Align::centre)
        x += (rect.width() - advance) / 2;
    else if (align == Align::right)
        x = rect.right() - advance;
    const QPointF origin(x, rect.top() + cardFace().ascent * style.size);

    if (style.shadow.alpha > 0)
        drawShadow(painter, f, metrics, shown, origin, style.shadow);
    painter.save();
    painter.setFont(f);
    painter.setPen(style.color);
    painter.drawText(origin, shown);
    painter.restore();
}

TextRecorder::TextRecorder()
    : m_previous(t_recorder)
{
    t_recorder = this;
}

TextRecorder::~TextRecorder()
{
    t_recorder = m_previous;
}

} // namespace CardKit
