#pragma once

#include <QString>

// Amounts of money as people read them, through one currency formatter (ICU's), so every
// page writes a currency the same way.
namespace MoneyFormat {

// `value` in the currency `code` ("EUR") as a whole amount in `locale` (an ICU locale id
// such as "en_US" or "nl_NL"): "€1,235", "€ 1.235". Halves round away from zero (2.5 gives
// 3, -1234.5 gives -1,235). The empty text for a code ICU refuses or a value that is not
// finite.
QString whole(double value, const QString &code, const QString &locale);

// The id of the user's locale as whole() takes it ("nl_NL").
QString userLocale();

} // namespace MoneyFormat
