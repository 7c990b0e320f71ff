/*
 * Draws the date card. `render` works out the text locale once and hands it and the time to one of
 * two layouts: `drawNumeric` for the numeric style and `drawLeaf` for the others, both drawn into
 * a square canvas on a dark red gradient. Both layouts format the date through
 * `CardDates::Templates` skeletons for that locale, capitalise names with `WordCase`, and size and
 * place every text as a fraction of the side.
 */
#include "cards/DateCard.h"

#include "cards/CardDates.h"
#include "cards/CardKit.h"
#include "foundation/WordCase.h"

#include <QLocale>

using CardKit::Align;
using CardKit::white;

namespace {

// The language Quillmor's texts are written in.
const QString kAppLanguage = QStringLiteral("en");

// Every date text is centred and casts the kit's standard shadow; only the size, the weight and
// the colour vary.
CardKit::TextStyle centred(double size, QFont::Weight weight, const QColor &color)
{
    return {size, weight, color, Align::centre, CardKit::standardShadow};
}

void drawNumeric(CardKit::Canvas &c, const QDateTime &now, bool showWeekday, bool showYear, const QString &locale)
{
    const double s = c.width;
    const CardDates::Templates templates(locale);
    // Without the year, the date comes from the day-month skeleton, which keeps the locale's order
    // of day and month.
    const QString date = showYear ? CardDates::shortDate(now, locale) : templates.format(now, QStringLiteral("ddMM"));
    if (showWeekday) {
        const QString weekday = WordCase::capitalised(templates.format(now, QStringLiteral("EEEE")));
        CardKit::text(c.painter, weekday, c.lineCentredOn(0.72 * s, 0.1 * s), centred(0.1 * s, QFont::Medium, white(0.8)));
    }
    CardKit::text(c.painter, date, c.lineCentredOn(0.48 * s, 0.135 * s), centred(0.135 * s, QFont::Bold, white()));
}

void drawLeaf(CardKit::Canvas &c, const QDateTime &now, bool longNames, bool showWeekday, bool showYear, const QString &locale)
{
    const double s = c.width;
    const CardDates::Templates templates(locale);
    const auto named = [&](const char *skeleton) { return WordCase::capitalised(templates.format(now, QString::fromLatin1(skeleton))); };
    // The day, month and year lines sit at fixed offsets from `y0`, so the whole stack moves when
    // a weekday is shown. Example: the day line centres on 0.8 - 0.18 = 0.62 of the side without a
    // weekday and on 0.72 - 0.18 = 0.54 with one.
    double y0 = 0.8 * s;
    if (showWeekday) {
        CardKit::text(c.painter, named(longNames ? "EEEE" : "EEE"), c.lineCentredOn(y0, 0.1 * s), centred(0.1 * s, QFont::Medium, white(0.8)));
        y0 = 0.72 * s;
    }
    CardKit::text(c.painter, templates.format(now, QStringLiteral("d")), c.lineCentredOn(y0 - 0.18 * s, 0.36 * s),
                  centred(0.36 * s, QFont::Bold, white()));
    // `longNames` is true only for the long style, chosen in `render`; it picks the full month and
    // weekday names over the short ones.
    CardKit::text(c.painter, named(longNames ? "MMMM" : "MMM"), c.lineCentredOn(y0 - 0.42 * s, 0.11 * s),
                  centred(0.11 * s, QFont::DemiBold, white()));
    if (showYear)
        CardKit::text(c.painter, templates.format(now, QStringLiteral("y")), c.lineCentredOn(y0 - 0.54 * s, 0.08 * s),
                      centred(0.08 * s, QFont::Normal, white(0.6)));
}

} // namespace

namespace DateCard {

QString locale()
{
    const QLocale user;
    // The C locale names no usable region, so it gets the bare language like a locale without a
    // territory.
    if (user.language() == QLocale::C || user.territory() == QLocale::AnyTerritory)
        return kAppLanguage;
    return kAppLanguage + QLatin1Char('_') + QLocale::territoryToCode(user.territory());
}

std::optional<QByteArray> render(int size, AppSettings::DateStyle style, bool showWeekday, bool showYear, const QDateTime &now)
{
    // Worked out once per render, so every text on the card uses the same locale.
    const QString where = locale();
    return CardKit::canvas(size, size, CardKit::rgb(0.30, 0.12, 0.16), CardKit::rgb(0.10, 0.04, 0.06), [&](CardKit::Canvas &c) {
        if (style == AppSettings::DateStyle::numeric)
            drawNumeric(c, now, showWeekday, showYear, where);
        else
            drawLeaf(c, now, style == AppSettings::DateStyle::long_, showWeekday, showYear, where);
    });
}

} // namespace DateCard
