/*
 * Draws the token usage card. The public function paints a purple gradient canvas with a header,
 * then either a no-data message or today's token total, the plan line, a budget row when a budget
 * is set, the active session count and, when at least one session waits, the waiting count.
 * `drawBudget` turns tokens over the budget into a capped percentage and a coloured bar, and `bar`
 * draws each of that row's rounded rectangles.
 */
#include "cards/StatCard.h"

#include "cards/CardKit.h"
#include "core/SymbolName.h"
#include "foundation/Json.h"

#include <QPainter>

#include <algorithm>

using CardKit::Align;
using CardKit::style;
using CardKit::white;

namespace {

// The percentage shown never passes this.
constexpr double kMostPercent = 999;

// `save` and `restore` leave the caller's pen and brush as they were; the radius is in the same
// units as `rect`.
void bar(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// Called only with a positive budget, so `share` never divides by zero. Colours: green below 80%,
// orange below 100%, red at or above it. Example: 850 tokens of a 1000 budget give a share of
// 0.85, "85%", orange, and a bar filled to 85%.
void drawBudget(CardKit::Canvas &c, qint64 tokens, qint64 budget)
{
    const double w = c.width;
    const double h = c.height;
    const double share = double(tokens) / double(budget);
    // Capped first: a share of millions must not overflow on its way to a whole number.
    const qint64 percent = Json::roundedInt64(std::clamp(share * 100, -kMostPercent, kMostPercent)).value_or(0);
    const QColor color = share < 0.8 ? CardKit::systemGreen() : share < 1 ? CardKit::systemOrange() : CardKit::systemRed();
    const double barHeight = 0.055 * w;
    CardKit::text(c.painter, QString::number(percent) + QLatin1Char('%'), c.rect(0.07 * w, 0.42 * h - 0.15 * barHeight, 0.16 * w, 1.3 * barHeight),
                  style(0.06 * w, QFont::DemiBold, white(0.85), Align::left));
    bar(c.painter, c.rect(0.24 * w, 0.42 * h, 0.62 * w, barHeight), 0.0275 * w, white(0.18));
    // The grey track is always drawn, while a fill of 1% or less is not; a share above 1 fills the
    // whole track.
    const double filled = std::clamp(share, 0.0, 1.0);
    if (filled > 0.01)
        bar(c.painter, c.rect(0.24 * w, 0.42 * h, 0.62 * w * filled, barHeight), 0.0275 * w, color);
}

} // namespace

namespace StatCard {

std::optional<QByteArray> claude(const ClaudeUsage::Snapshot &snapshot, const QString &plan, qint64 dailyBudget, int size)
{
    return CardKit::canvas(size, size, CardKit::rgb(0.42, 0.26, 0.60), CardKit::rgb(0.14, 0.09, 0.22), [&](CardKit::Canvas &c) {
        const double w = c.width;
        const double h = c.height;
        CardKit::header(c, QStringLiteral("Claude Code"), u"sparkles"_symbol, w);
        // Without data, the card shows only the header and this message.
        if (!snapshot.hasData) {
            CardKit::text(c.painter, QStringLiteral("No Claude data"), c.rect(0, 0.45 * h, w, 0.14 * w), style(0.1 * w, QFont::Medium, white(0.8)));
            return;
        }
        CardKit::text(c.painter, ClaudeUsage::shortTokens(snapshot.todayTokens), c.rect(0, 0.595 * h, w, 0.25 * w),
                      style(0.2 * w, QFont::Bold, white()));
        CardKit::text(c.painter, QStringLiteral("tokens today · ") + plan, c.rect(0, 0.51 * h, w, 0.085 * w),
                      style(0.065 * w, QFont::Normal, white(0.75)));
        if (dailyBudget > 0)
            drawBudget(c, snapshot.todayTokens, dailyBudget);
        const qint64 active = snapshot.activeSessions;
        // The plural "s" is left off only for exactly one session; no active sessions shows in
        // grey instead of green.
        CardKit::text(c.painter, QString::number(active) + QStringLiteral(" active session") + (active == 1 ? QString() : QStringLiteral("s")),
                      c.rect(0, 0.25 * h, w, 0.105 * w), style(0.075 * w, QFont::Medium, active == 0 ? white(0.7) : CardKit::systemGreen()));
        if (snapshot.waitingForInput >= 1)
            CardKit::text(c.painter, QString::number(snapshot.waitingForInput) + QStringLiteral(" waiting for you"),
                          c.rect(0, 0.13 * h, w, 0.105 * w), style(0.075 * w, QFont::Medium, CardKit::systemOrange()));
    });
}

} // namespace StatCard
