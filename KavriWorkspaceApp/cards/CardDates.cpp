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
QString formatted(icu::DateFormat &formatter, const QDateTime &moment)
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
    return formatted(formatter, moment);
}

struct Templates::Generator {
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns;
};

Templates::Templates(const QString &locale)
    : m_generator(new Generator{icuLocale(locale), nullptr})
{
    UErrorCode status = U_ZERO_ERROR;
    m_generator->patterns.reset(icu::DateTimePatternGenerator::createInstance(m_generator->locale, status));
    if (U_FAILURE(status))
        m_generator->patterns.reset();
}

Templates::~Templates() = default;

QString Templates::format(const QDateTime &moment, const QString &skeleton) const
{
    if (!m_generator->patterns)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString best = m_generator->patterns->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat formatter(best, m_generator->locale, status);
    if (U_FAILURE(status))
        return {};
    return formatted(formatter, moment);
}

QString shortDate(const QDateTime &moment, const QString &locale)
{
    const std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icuLocale(locale)));
    if (!formatter)
        return {};
    return formatted(*formatter, moment);
}

} // namespace CardDates
