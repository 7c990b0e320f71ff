/*
 * Decides whether typed text can serve as a bar's address, and words the refusal when it cannot.
 * isAcceptable tries three forms in turn: dotted-decimal IPv4, then IPv6 through QHostAddress,
 * then a host name checked label by label. refusal reuses isAcceptable and the same character
 * rules to choose one of three sentences. Nothing is kept between calls.
 */
#include "protocol/BarAddress.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace BarAddress {

namespace {
// The longest label between two dots. isHostLabel and the label sentence of refusal both use it.
constexpr qsizetype kMaxLabelLength = 63;

// ASCII only. QChar::isDigit would also take digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// ASCII only, for the same reason as isAsciiDigit.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool onlyDigitsAndDots(const QString &text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c) && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// An empty label fails, so "a..b" and a trailing dot as in "a." are refused. "a-b" passes; "-a"
// and "a-" do not.
bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > kMaxLabelLength)
        return false;
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    for (QChar c : label) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != QLatin1Char('-'))
            return false;
    }
    return true;
}
} // namespace

bool isIPv4Literal(const QString &text)
{
    // split keeps empty parts: "1..2.3" gives four parts, one of them empty, and the loop refuses
    // it.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // "0" is kept but "01" is refused. At most three digits keeps toInt at 999 or below before
        // the 255 check.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == QLatin1Char('0')))
            return false;
        for (QChar c : part) {
            if (!isAsciiDigit(c))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isIPv6Literal(const QString &text)
{
    // The reader also takes IPv4 forms; a literal of this kind always holds a colon.
    if (!text.contains(QLatin1Char(':')))
        return false;
    // Whitespace is refused here, before the parser sees the text, so padded text never counts as
    // an IPv6 literal.
    for (QChar c : text) {
        if (c.isSpace())
            return false;
    }
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHostName(const QString &text)
{
    // The length check covers the whole text, dots included. Text of only digits and dots is never
    // a name.
    if (text.isEmpty() || text.size() > maxHostNameLength || onlyDigitsAndDots(text))
        return false;
    // Each label is checked on its own, so one bad label refuses the whole name.
    for (QStringView label : QStringView(text).split(QLatin1Char('.'))) {
        if (!isHostLabel(label))
            return false;
    }
    return true;
}

bool isAcceptable(const QString &text)
{
    return isIPv4Literal(text) || isIPv6Literal(text) || isHostName(text);
}

std::optional<QString> refusal(const QString &text)
{
    // An acceptable address has no refusal.
    if (isAcceptable(text))
        return std::nullopt;
    // A name made of the right characters fails only on its length: say so, with the count.
    const bool nameCharacters = !onlyDigitsAndDots(text) && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('.');
    });
    // Example: 300 name characters gives "at most 253 characters, this one has 300".
    if (nameCharacters && text.size() > maxHostNameLength) {
        return QStringLiteral("That name is too long: a host name has at most %1 characters, this one has %2.")
            .arg(QString::number(maxHostNameLength), QString::number(text.size()));
    }
    if (nameCharacters) {
        // Reached only when the whole name is at most 253 characters. A 70-character label is
        // reported with 70. Names whose labels are all short enough but still fail, such as a
        // leading hyphen or an empty label, fall through to the general sentence.
        for (QStringView label : QStringView(text).split(QLatin1Char('.'))) {
            if (label.size() > kMaxLabelLength) {
                return QStringLiteral("That name is too long between two dots: each part of a host name has at most %1 "
                                      "characters, one here has %2.")
                    .arg(QString::number(kMaxLabelLength), QString::number(label.size()));
            }
        }
    }
    // The text itself is not repeated: it may be anything, of any length.
    return QStringLiteral("That is not an IP address or host name: type an address such as 192.168.1.50, "
                          "or a name of letters, digits, hyphens and dots.");
}

} // namespace BarAddress
