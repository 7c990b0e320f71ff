#include "cards/CardDates.h"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QString &id)
{
    return icu::Locale::createCanonical(id.toUtf8().constData());
}

// Formats with the moment's own offset, so the text shows the wall time the moment carries.
QString format(icu::DateFormat &formatter, const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    formatter.adoptTimeZone(new icu::SimpleTimeZone(moment.offsetFromUtc() * 1000, icu::UnicodeString(u"card")));
    icu::UnicodeString out;
    formatter.format(UDate(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace

namespace CardDates {

QString localeId(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return locale.name();
}

QString userLocaleId()
{
    return localeId(QLocale());
}

QString pattern(const QDateTime &moment, const QString &pattern, const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    return format(formatter, moment);
}

QString fromTemplate(const QDateTime &moment, const QString &skeleton, const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat formatter(best, where, status);
    if (U_FAILURE(status))
        return {};
    return format(formatter, moment);
}

QString shortDate(const QDateTime &moment, const QString &locale)
{
    const std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icuLocale(locale)));
    if (!formatter)
        return {};
    return format(*formatter, moment);
}

} // namespace CardDates
