/*
 * Draws the coin card. `render` builds the title and the currency unit, then asks
 * `CardKit::canvas` for a square gradient bitmap and, in its callback, draws the header and one of
 * three bodies: a prompt, a "No data" line or the day itself. `drawDay` takes the change from the
 * day's open and current prices, which picks green with an up arrow or red with a down arrow for
 * the pill, the chart line and its fill. It then draws the price, the pill, the low and high row
 * and, given two or more points, the chart. `format` writes the price, the low and the high alike,
 * and every position and size is a fraction of the canvas's width or height, so the layout scales
 * with the side.
 */
#include "cards/CryptoCoinCard.h"

#include "cards/CardKit.h"
#include "core/SymbolName.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using CardKit::Align;
using CardKit::style;
using CardKit::white;

namespace {

// Takes the colour by value, so the caller's colour keeps its alpha; alpha is a fraction from 0 to
// 1, such as 0.18 for the chart's fill.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The change since the day's open: `percent` is signed, and `up` picks the colour and the arrow.
// The default, 0 and up, is what a day without a usable open shows.
struct Change {
    double percent = 0;
    bool up = true;
};

// The negated test rejects a zero, negative or NaN open, and the `isfinite` test an infinite one.
// Example: open 50000 and current 51000 give 1000 / 50000 * 100 = 2.0 percent, up. A NaN current
// also falls back to the default; an infinite current is kept and gives an infinite percent. A
// change of exactly 0 counts as up.
Change changeOf(const CryptoStats::CoinDay &day)
{
    if (!(day.open > 0) || !std::isfinite(day.open))
        return {};
    const double percent = (day.current - day.open) / day.open * 100.0;
    if (std::isnan(percent))
        return {};
    return {percent, percent >= 0};
}

// The chart of the day's prices in C (painter coordinates): the area under the line in the
// change colour, the line, and a dashed line at the opening point's height. Points that are
// not finite numbers are left out of the range and the line.
void drawChart(CardKit::Canvas &c, const QList<double> &points, const QColor &color)
{
    const double w = c.width;
    const double h = c.height;
    const QRectF chart = c.rect(0.08 * w, 0.08 * h, 0.84 * w, 0.28 * h);
    // `lo` starts at +infinity and `hi` at -infinity, so the first finite point sets both; if no
    // point is finite they stay crossed.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (double p : points) {
        if (std::isfinite(p)) {
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
    // False when every point is NaN or infinite, so nothing is drawn then.
    if (!(lo <= hi))
        return;
    // Halves throughout, so prices near the largest double do not overflow the range.
    const double least = std::abs(hi) > 1 ? 0.0005 * std::abs(hi) : 0.0005;
    const double halfRange = std::max(hi / 2 - lo / 2, least / 2);
    // Puts `lo` on the chart's bottom edge and `lo` + 2 * `halfRange` on its top edge. Example: lo
    // 10 and hi 20 give a `halfRange` of 5, and a price of 15 lands (7.5 - 5) / 5 = half way up.
    const auto yOf = [&](double p) { return chart.bottom() - (p / 2 - lo / 2) / halfRange * chart.height(); };
    // Points are placed by their index, so a skipped point keeps its slot on the x axis. `drawDay`
    // only calls this with two or more points, so `n` is at least 1.
    const double n = double(points.size() - 1);

    QPainterPath line;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points.at(i)))
            continue;
        const QPointF at(chart.left() + chart.width() * double(i) / n, yOf(points.at(i)));
        // The first finite point starts the path, so points skipped before it draw nothing, and a
        // gap between finite points is bridged by one straight segment.
        if (line.elementCount() == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    // The fill follows the line, then closes along the chart's bottom edge from the right corner
    // back to the left.
    QPainterPath area = line;
    area.lineTo(chart.right(), chart.bottom());
    area.lineTo(chart.left(), chart.bottom());
    area.closeSubpath();
    area.setFillRule(Qt::WindingFill);

    QPainter &p = c.painter;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.18));
    p.drawPath(area);
    // The line's width is 1.2% of the chart's width but never below 1.5; flat caps end the line at
    // the first and the last point.
    QPen stroke(color, std::max(0.012 * chart.width(), 1.5), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    // The dashed line marks the opening price and is drawn only when the first point is finite, as
    // 3-on, 3-off dashes of the 1-wide pen.
    if (std::isfinite(points.first())) {
        const double base = yOf(points.first());
        QPen dashes(white(0.25), 1, Qt::CustomDashLine, Qt::FlatCap);
        dashes.setDashPattern({3, 3});  // in pen widths: the width is 1
        dashes.setDashOffset(0);
        p.setPen(dashes);
        p.drawLine(QPointF(chart.left(), base), QPointF(chart.right(), base));
    }
    p.restore();
}

// The colour and the arrow both come from `changeOf`, so a day without a usable open shows green,
// ▲ and "+0.0% today".
void drawDay(CardKit::Canvas &c, const CryptoStats::CoinDay &day, const QString &unit)
{
    const double w = c.width;
    const double h = c.height;
    const Change change = changeOf(day);
    const QColor color = change.up ? CardKit::systemGreen() : CardKit::systemRed();
    const QString arrow = change.up ? QStringLiteral("▲") : QStringLiteral("▼");

    CardKit::text(c.painter, CryptoCoinCard::format(day.current, unit), c.lineCentredOn(0.66 * h, 0.16 * w),
                  style(0.16 * w, QFont::Bold, white()));

    // The pill's corner radius is half its height, so its ends are fully round.
    const QRectF pill = c.rect(0.25 * w, 0.5 * h, 0.5 * w, 0.085 * h);
    c.painter.save();
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(withAlpha(color, 0.22));
    c.painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    c.painter.restore();
    // printf-style, so the sign and the point do not follow the locale.
    const QString changeText = arrow + QString::asprintf("%+.1f%% today", change.percent);
    // The change text lies inside the pill, offset by 16% of the pill's height and 72% as tall.
    CardKit::text(c.painter, changeText, c.rect(0.25 * w, 0.5 * h + 0.16 * 0.085 * h, 0.5 * w, 0.72 * 0.085 * h),
                  style(0.05 * w, QFont::Bold, color));

    // Low and high share one row: low starts at 7% of the width and is aligned left, high ends at
    // 93% (0.48 + 0.45) and is aligned right.
    CardKit::text(c.painter, QStringLiteral("low ") + CryptoCoinCard::format(day.low, unit), c.rect(0.07 * w, 0.405 * h, 0.45 * w, 0.07 * h),
                  style(0.055 * w, QFont::Normal, white(0.7), Align::left));
    CardKit::text(c.painter, QStringLiteral("high ") + CryptoCoinCard::format(day.high, unit), c.rect(0.48 * w, 0.405 * h, 0.45 * w, 0.07 * h),
                  style(0.055 * w, QFont::Normal, white(0.7), Align::right));
    // One point cannot make a line, so the chart needs at least two.
    if (day.points.size() >= 2)
        drawChart(c, day.points, color);
}

} // namespace

namespace CryptoCoinCard {

QString format(double value, const QString &unit)
{
    if (!std::isfinite(value))
        return unit + QStringLiteral("—");
    // A negative value falls to the last branch and keeps four fraction digits: -50 gives
    // "-50.0000".
    const int digits = value >= 1000 ? 0 : value >= 10 ? 2 : 4;
    const QLocale locale;
    QString number = locale.toString(value, 'f', digits);
    // If the locale gives an empty string, printf formatting with the same number of digits is
    // used, which ignores the locale.
    if (number.isEmpty())
        number = QString::asprintf("%.*f", digits, value);
    // Some locales write a Unicode minus; prices keep the plain one.
    if (!locale.negativeSign().isEmpty() && locale.negativeSign() != QLatin1String("-"))
        number.replace(locale.negativeSign(), QStringLiteral("-"));
    return unit + number;
}

// The branches are tested in order: an empty coin id shows the prompt even when a day is passed,
// and an empty day shows "No data" before `drawDay` is reached.
std::optional<QByteArray> render(const std::optional<CryptoStats::CoinDay> &day, const QString &coinId, const QString &currency, int size)
{
    // Without a coin there is no symbol to look up, so the title is the plain word "Crypto".
    const QString title = coinId.isEmpty() ? QStringLiteral("Crypto") : CryptoStats::symbol(coinId) + QStringLiteral(" / ") + currency.toUpper();
    const QString unit = CryptoStats::suffix(currency);
    return CardKit::canvas(size, size, CardKit::rgb(0.18, 0.15, 0.05), CardKit::rgb(0.05, 0.05, 0.06), [&](CardKit::Canvas &c) {
        const double w = c.width;
        const double h = c.height;
        CardKit::header(c, title, u"bitcoinsign.circle"_symbol, w);
        if (coinId.isEmpty()) {
            CardKit::text(c.painter, QStringLiteral("Choose a coin"), c.lineCentredOn(0.5 * h, 0.1 * w), style(0.1 * w, QFont::Medium, white(0.8)));
            CardKit::text(c.painter, QStringLiteral("in Widgets → Crypto"), c.lineCentredOn(0.4 * h, 0.06 * w),
                          style(0.06 * w, QFont::Normal, white(0.6)));
        } else if (!day || day->points.isEmpty()) {
            CardKit::text(c.painter, QStringLiteral("No data"), c.lineCentredOn(0.48 * h, 0.11 * w), style(0.11 * w, QFont::Medium, white(0.8)));
        } else {
            drawDay(c, *day, unit);
        }
    });
}

} // namespace CryptoCoinCard
