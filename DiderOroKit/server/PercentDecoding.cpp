/*
 * Percent-decodes in two steps. First, escapes in the UTF-8 form of the text are turned into raw
 * bytes. Then the bytes are decoded as UTF-8 as a whole, so "%C3%A9" becomes one character and a
 * broken sequence fails the whole text.
 */
#include "server/PercentDecoding.h"

#include "foundation/HexDigit.h"

#include <QByteArray>
#include <QStringDecoder>

namespace PercentDecoding {

std::optional<QString> decode(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // A "%" needs two more bytes. For "a%4", i is 1 and the size is 3, so it fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexDigitValue(char16_t(uchar(utf8.at(i + 1))));
        const int low = hexDigitValue(char16_t(uchar(utf8.at(i + 2))));
        if (high < 0 || low < 0)
            return std::nullopt;
        // high and low are each 0 to 15, so the byte is 0 to 255. For example, "%2F" gives 47,
        // "/".
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace PercentDecoding
