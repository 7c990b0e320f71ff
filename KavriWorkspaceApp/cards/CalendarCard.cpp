#include "cards/CalendarCard.h"

#include "cards/CardDates.h"
#include "cards/CardKit.h"
#include "core/SymbolName.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using CardKit::Align;
using CardKit::style;
using CardKit::white;

namespace {

// Events beyond these are not drawn.
constexpr qsizetype kEventsShown = 3;

QColor calendarColor(const CalEvent &event)
{
    const auto [r, g, b] = event.calendarColorRGBA;
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return CardKit::rgb(unit(r), unit(g), unit(b));
}

void dot(QPainter &painter, const QColor &color, const QRectF &rect)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(rect);
    painter.restore();
}

void drawNoAccess(CardKit::Canvas &c)
{
    const double w = c.width;
    const double h = c.height;
    CardKit::text(c.painter, QStringLiteral("Grant Calendar access"), c.rect(0.06 * w, 0.5 * h, 0.88 * w, 0.132 * w),
                  style(0.088 * w, QFont::DemiBold, white(), Align::centre));
    // Where the calendars are chosen on this computer.
    CardKit::text(c.painter, QStringLiteral("in Cube Cards → Calendar"), c.rect(0.06 * w, 0.4 * h, 0.88 * w, 0.087 * w),
                  style(0.058 * w, QFont::Normal, white(0.65), Align::centre));
}

void drawNoEvents(CardKit::Canvas &c)
{
    const double w = c.width;
    const double h = c.height;
    CardKit::symbol(c.painter, u"checkmark.circle"_symbol, CardKit::systemTeal(), c.rect(0.37 * w, 0.52 * h, 0.26 * w, 0.26 * w));
    CardKit::text(c.painter, QStringLiteral("No events"), c.rect(0.06 * w, 0.34 * h, 0.88 * w, 0.195 * w),
                  style(0.13 * w, QFont::Bold, white(), Align::centre));
    CardKit::text(c.painter, QStringLiteral("You're all clear"), c.rect(0.06 * w, 0.26 * h, 0.88 * w, 0.09 * w),
                  style(0.06 * w, QFont::Normal, white(0.65), Align::centre));
}

void drawEvents(CardKit::Canvas &c, const QList<CalEvent> &events, bool clock24h)
{
    const double w = c.width;
    const double h = c.height;
    const CalEvent &first = events.first();
    dot(c.painter, calendarColor(first), c.rect(0.09 * w, 0.62 * h, 0.045 * w, 0.045 * w));
    CardKit::text(c.painter, CalendarCard::timeString(first, clock24h), c.rect(0.165 * w, 0.595 * h, 0.5 * w, 0.14 * w),
                  style(0.11 * w, QFont::Bold, white(), Align::left));
    CardKit::text(c.painter, CalendarCard::relativeHint(first), c.rect(0.6 * w, 0.615 * h, 0.33 * w, 0.1 * w),
                  style(0.06 * w, QFont::DemiBold, CardKit::systemTeal(), Align::right));
    CardKit::text(c.painter, first.title, c.rect(0.09 * w, 0.48 * h, 0.84 * w, 0.12 * w),
                  style(0.088 * w, QFont::DemiBold, white(0.95), Align::left));
    c.painter.fillRect(c.rect(0.09 * w, 0.44 * h, 0.82 * w, 1), white(0.14));

    for (qsizetype k = 1; k < std::min(events.size(), kEventsShown); ++k) {
        const CalEvent &event = events.at(k);
        const double y = 0.30 * h - 0.11 * h * double(k - 1);
        dot(c.painter, calendarColor(event), c.rect(0.09 * w, y + 0.02 * w, 0.035 * w, 0.035 * w));
        CardKit::text(c.painter, CalendarCard::timeString(event, clock24h), c.rect(0.15 * w, y, 0.22 * w, 0.09 * w),
                      style(0.062 * w, QFont::DemiBold, white(0.85), Align::left));
        CardKit::text(c.painter, event.title, c.rect(0.40 * w, y, 0.53 * w, 0.09 * w), style(0.062 * w, QFont::Normal, white(0.8), Align::left));
    }
}

} // namespace

namespace CalendarCard {

QString timeString(const CalEvent &event, bool clock24h)
{
    if (event.isAllDay)
        return QStringLiteral("All day");
    return CardDates::pattern(event.start, clock24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a"), CardDates::userLocaleId());
}

QString relativeHint(const CalEvent &event)
{
    if (event.isAllDay)
        return QStringLiteral("today");
    const QDateTime now = Timing::now();
    const double seconds = double(now.msecsTo(event.start)) / 1000.0;
    if (seconds <= 0)
        return event.end > now ? QStringLiteral("now") : QString();
    const qint64 minutes = Json::roundedInt64(seconds / 60).value_or(0);
    if (minutes > 59)
        return QStringLiteral("in %1 hr").arg(Json::roundedInt64(seconds / 3600).value_or(0));
    return QStringLiteral("in %1 min").arg(std::max<qint64>(minutes, 1));
}

std::optional<QByteArray> render(const QList<CalEvent> &events, CalAuth auth, int size, bool clock24h)
{
    return CardKit::canvas(size, size, CardKit::rgb(0.10, 0.22, 0.42), CardKit::rgb(0.04, 0.08, 0.16), [&](CardKit::Canvas &c) {
        CardKit::header(c, QStringLiteral("Calendar"), u"calendar"_symbol, c.width);
        if (auth != CalAuth::authorized)
            drawNoAccess(c);
        else if (events.isEmpty())
            drawNoEvents(c);
        else
            drawEvents(c, events, clock24h);
    });
}

} // namespace CalendarCard
