#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QLocale;

// Date and time texts of the cards, written by ICU in a locale given by its identifier
// ("en_US", "en_NL"). The moment is shown in its own offset from UTC.
namespace CardDates {

// The identifier of a Qt locale for ICU; the C locale becomes en_US_POSIX.
QString localeId(const QLocale &locale);
// The user's locale: the system's unless the application chose a default.
QString userLocaleId();

// A fixed pattern such as "HH:mm" or "EEE d MMM".
QString pattern(const QDateTime &moment, const QString &pattern, const QString &locale);

// Templates such as "ddMM" in one locale, which chooses order and punctuation. The
// locale's pattern generator is made once, which is most of the work.
class Templates
{
public:
    explicit Templates(const QString &locale);
    ~Templates();
    Templates(const Templates &) = delete;
    Templates &operator=(const Templates &) = delete;
    QString format(const QDateTime &moment, const QString &skeleton) const;

private:
    struct Generator;
    std::unique_ptr<Generator> m_generator;
};

// The locale's short date style, without time.
QString shortDate(const QDateTime &moment, const QString &locale);

} // namespace CardDates
