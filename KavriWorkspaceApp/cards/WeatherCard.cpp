/*
 * Draws the weather card into a bitmap through CardKit::canvas. render first works out the
 * background colours, the texts and the symbol name from the optional current conditions, then
 * picks a layout by the canvas's aspect. The square layout shows place, icon, temperature, sky and
 * conditions. The strip layout adds the time and date but leaves out the conditions. Every
 * position and font size is a fraction of the canvas width or height, so each layout scales with
 * the canvas.
 */
#include "cards/WeatherCard.h"

#include "cards/CardDates.h"
#include "cards/CardKit.h"
#include "core/SymbolName.h"
#include "foundation/Json.h"

#include <QPainter>

using CardKit::Align;
using CardKit::rgb;
using CardKit::white;

namespace {

// Wider than this many times the height: the strip layout.
constexpr double kSquareUpToAspect = 2.2;

// A whole number of degrees or km/h, halves away from zero; nothing when the value is not
// a finite number that fits.
std::optional<qint64> roundedValue(const std::optional<double> &value)
{
    // Json::roundedInt64 does both the rounding and the range check. An empty input gives nothing
    // without calling it.
    return value ? Json::roundedInt64(*value) : std::nullopt;
}

// The strings the two layouts draw, worked out once per render before the canvas callback runs.
struct Texts {
    QString temperature;
    QString sky;
    QString place;
    QString conditions;  // humidity and wind; empty when either is missing
};

// Without weather, the temperature is a dash, the sky reads "No data", and place and conditions
// stay empty. Halves round away from zero: 21.5 gives "22" plus unitSuffix, and -3.5 gives "-4".
// With humidity 64 and wind 12.4, conditions read "64%  ·  12 " followed by windSuffix.
Texts textsFor(const std::optional<OpenMeteo::Now> &now)
{
    if (!now)
        return {QStringLiteral("—"), QStringLiteral("No data"), {}, {}};
    Texts texts;
    const std::optional<qint64> degrees = roundedValue(now->temperature);
    // A temperature that cannot be rounded shows the dash, while the sky and place still show.
    texts.temperature = degrees ? QString::number(*degrees) + now->unitSuffix : QStringLiteral("—");
    texts.sky = now->sky.label();
    texts.place = now->place;
    const std::optional<qint64> wind = roundedValue(now->windSpeed);
    if (now->humidity && wind)
        texts.conditions = QString::number(*now->humidity) + QStringLiteral("%  ·  ") + QString::number(*wind) + QLatin1Char(' ') + now->windSuffix;
    return texts;
}

// Every card text gets the same first shadow value of 0.45. Only the blur differs: 3 in the square
// layout and 6 in the strip.
CardKit::TextStyle blurredStyle(double size, QFont::Weight weight, const QColor &color, Align align, double blur)
{
    return {size, weight, color, align, CardKit::Shadow{0.45, blur}};
}

void drawSquare(CardKit::Canvas &c, const Texts &texts, const QString &symbol)
{
    // Text boxes and font sizes follow the width, and the icon follows the height so it stays
    // square. On 300×300 the temperature font is 78 and the icon is 114 wide, starting at x 93 so
    // that it is centred.
    const double w = c.width;
    const double h = c.height;
    constexpr double blur = 3;
    CardKit::text(c.painter, texts.place, c.rect(0, 0.84 * h, w, 0.11 * w), blurredStyle(0.085 * w, QFont::Medium, white(0.8), Align::centre, blur));
    WeatherCard::drawIcon(c.painter, symbol, c.rect(0.5 * w - 0.19 * h, 0.44 * h, 0.38 * h, 0.38 * h));
    CardKit::text(c.painter, texts.temperature, c.rect(0, 0.11 * h, w, 0.33 * w), blurredStyle(0.26 * w, QFont::Bold, white(), Align::centre, blur));
    CardKit::text(c.painter, texts.sky, c.rect(0, 0.025 * h, w, 0.11 * w), blurredStyle(0.085 * w, QFont::Normal, white(0.8), Align::centre, blur));
    // Drawn only when both humidity and a roundable wind speed exist.
    if (!texts.conditions.isEmpty())
        CardKit::text(c.painter, texts.conditions, c.rect(0, 0.385 * h, w, 0.08 * w), blurredStyle(0.06 * w, QFont::Normal, white(0.8), Align::centre, blur));
}

// Sizes follow the height and horizontal positions the width. The time and date are left-aligned,
// and temperature, sky and place are right-aligned in the right 35%. On 800×200 the time font is
// 88 and the icon is 112 square at x 368.
void drawStrip(CardKit::Canvas &c, const Texts &texts, const QString &symbol, const QString &time, const QString &date)
{
    const double w = c.width;
    const double h = c.height;
    constexpr double blur = 6;
    CardKit::text(c.painter, time, c.rect(0.04 * w, 0.40 * h, 0.40 * w, 0.50 * h), blurredStyle(0.44 * h, QFont::Bold, white(), Align::left, blur));
    CardKit::text(c.painter, date, c.rect(0.045 * w, 0.20 * h, 0.40 * w, 0.20 * h), blurredStyle(0.14 * h, QFont::Medium, white(0.8), Align::left, blur));
    WeatherCard::drawIcon(c.painter, symbol, c.rect(0.46 * w, 0.22 * h, 0.56 * h, 0.56 * h));
    CardKit::text(c.painter, texts.temperature, c.rect(0.63 * w, 0.38 * h, 0.35 * w, 0.45 * h), blurredStyle(0.34 * h, QFont::Bold, white(), Align::right, blur));
    CardKit::text(c.painter, texts.sky, c.rect(0.63 * w, 0.24 * h, 0.35 * w, 0.20 * h), blurredStyle(0.13 * h, QFont::Medium, white(0.8), Align::right, blur));
    CardKit::text(c.painter, texts.place, c.rect(0.63 * w, 0.08 * h, 0.35 * w, 0.18 * h), blurredStyle(0.12 * h, QFont::Normal, white(0.8), Align::right, blur));
}

} // namespace

namespace WeatherCard {

// Returns whatever CardKit::canvas gives. The texts, symbol and colours are computed before the
// callback and captured by reference.
std::optional<QByteArray> render(int width, int height, const std::optional<OpenMeteo::Now> &now, bool clock24h, const QDateTime &date)
{
    const auto [top, bottom] = backgroundColors(now);
    const Texts texts = textsFor(now);
    const QString symbol = symbolName(now);
    return CardKit::canvas(width, height, top, bottom, [&](CardKit::Canvas &c) {
        // The boundary counts as square: 440×200 is drawn square (440 ≤ 2.2×200), while 441×200
        // gets the strip.
        if (c.width <= kSquareUpToAspect * c.height) {
            drawSquare(c, texts, symbol);
            return;
        }
        // The locale is looked up only for the strip. "h:mm" has no AM/PM marker, so a 12-hour
        // clock shows only the digits.
        const QString locale = CardDates::userLocaleId();
        const QString time = CardDates::pattern(date, clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm"), locale);
        drawStrip(c, texts, symbol, time, CardDates::pattern(date, QStringLiteral("EEE d MMM"), locale));
    });
}

// Checks run in order of precedence: no data, then night for any sky, then the sky kind.
// Sky::unknown falls through to the final grey-blue pair. The first colour is the top one.
std::pair<QColor, QColor> backgroundColors(const std::optional<OpenMeteo::Now> &now)
{
    using Sky = OpenMeteo::Sky;
    if (!now)
        return {rgb(0.18, 0.20, 0.28), rgb(0.08, 0.09, 0.13)};
    // At night the sky kind is ignored, so a snowy night gets the same colours as a clear one.
    if (!now->isDay)
        return {rgb(0.10, 0.12, 0.24), rgb(0.03, 0.04, 0.10)};
    switch (now->sky.kind) {
    case Sky::clear:
        return {rgb(0.20, 0.52, 0.90), rgb(0.42, 0.70, 0.98)};
    case Sky::partlyCloudy:
        return {rgb(0.30, 0.50, 0.76), rgb(0.52, 0.68, 0.86)};
    case Sky::cloudy:
    case Sky::fog:
        return {rgb(0.42, 0.47, 0.55), rgb(0.28, 0.32, 0.40)};
    case Sky::drizzle:
    case Sky::rain:
    case Sky::showers:
    case Sky::thunder:
        return {rgb(0.26, 0.32, 0.42), rgb(0.14, 0.18, 0.26)};
    case Sky::snow:
        return {rgb(0.55, 0.62, 0.72), rgb(0.38, 0.45, 0.56)};
    case Sky::unknown:
        break;
    }
    return {rgb(0.20, 0.24, 0.32), rgb(0.10, 0.12, 0.18)};
}

// Night changes only the clear and partly cloudy symbols. Cloudy, unknown and missing weather all
// end in "cloud.fill".
QString symbolName(const std::optional<OpenMeteo::Now> &now)
{
    using Sky = OpenMeteo::Sky;
    if (!now)
        return u"cloud.fill"_symbol;
    switch (now->sky.kind) {
    case Sky::clear:
        return now->isDay ? u"sun.max.fill"_symbol : u"moon.stars.fill"_symbol;
    case Sky::partlyCloudy:
        return now->isDay ? u"cloud.sun.fill"_symbol : u"cloud.moon.fill"_symbol;
    case Sky::fog:
        return u"cloud.fog.fill"_symbol;
    case Sky::drizzle:
        return u"cloud.drizzle.fill"_symbol;
    case Sky::rain:
        return u"cloud.rain.fill"_symbol;
    case Sky::snow:
        return u"cloud.snow.fill"_symbol;
    case Sky::showers:
        return u"cloud.heavyrain.fill"_symbol;
    case Sky::thunder:
        return u"cloud.bolt.rain.fill"_symbol;
    case Sky::cloudy:
    case Sky::unknown:
        break;
    }
    return u"cloud.fill"_symbol;
}

// The colour is chosen by substring, testing "sun" first, so "cloud.sun.fill" is yellow and
// "cloud.moon.fill" pale.
void drawIcon(QPainter &ctx, const QString &name, const QRectF &in)
{
    QColor color = white();
    if (name.contains(QLatin1String("sun")))
        color = rgb(1.0, 0.85, 0.3);
    else if (name.contains(QLatin1String("moon")))
        color = rgb(0.95, 0.95, 0.8);
    CardKit::symbol(ctx, name, color, in);
}

} // namespace WeatherCard
