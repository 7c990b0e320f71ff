#include "feeds/portfolio/KrakenSign.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace KrakenSign {

namespace {
bool isBase64Alphabet(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}
} // namespace

std::optional<QByteArray> strictBase64(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype size = trimmed.size();
    if (size == 0 || size % 4 != 0)
        return std::nullopt;
    qsizetype fill = 0;
    while (fill < 2 && trimmed.at(size - 1 - fill) == u'=')
        ++fill;
    for (qsizetype i = 0; i < size - fill; ++i) {
        if (!isBase64Alphabet(trimmed.at(i).unicode()))
            return std::nullopt;
    }
    // Qt's own strict mode still takes a key without its fill; the checks above do not.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QString> sign(const QString &path, const QString &nonce, const QString &postData, const QString &secretBase64)
{
    const std::optional<QByteArray> key = strictBase64(secretBase64);
    if (!key)
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash((nonce + postData).toUtf8(), QCryptographicHash::Sha256);
    const QByteArray code = QMessageAuthenticationCode::hash(path.toUtf8() + digest, *key, QCryptographicHash::Sha512);
    return QString::fromLatin1(code.toBase64());
}

} // namespace KrakenSign
