// The module's Wi-Fi configuration in its compact hexadecimal form, and the state labels.
#include "protocol/DiveVezSession.h"

#include "foundation/HexPairs.h"

#include <QTextBoundaryFinder>

namespace {
// Characters kept of each field before its bytes are counted.
constexpr qsizetype kFieldCharacters = 255;

// The field's UTF-8 bytes: at most 255 characters and, so that the one length byte before
// them is true, at most 255 bytes, cut between two characters.
QByteArray fieldBytes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype characters = 0;
    QByteArray bytes;
    while (characters < kFieldCharacters && finder.toNextBoundary() != -1) {
        const QByteArray character = text.mid(start, finder.position() - start).toUtf8();
        if (bytes.size() + character.size() > DiveVezSession::maxWiFiFieldBytes)
            break;
        bytes += character;
        start = finder.position();
        ++characters;
    }
    return bytes;
}
} // namespace

bool DiveVezSession::ModuleWiFi::isDiveVezHotspot() const
{
    return ssid.startsWith(QLatin1String("AndroidAP"));
}

QString DiveVezSession::encodeWiFi(const ModuleWiFi &wifi)
{
    QByteArray bytes;
    for (const QString *field : {&wifi.ssid, &wifi.password}) {
        const QByteArray utf8 = fieldBytes(*field);
        bytes.append(char(utf8.size()));
        bytes.append(utf8);
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

std::optional<DiveVezSession::ModuleWiFi> DiveVezSession::decodeWiFi(const QString &hex)
{
    const std::optional<QByteArray> decoded = hex.isEmpty() ? std::nullopt : HexPairs::decode(hex);
    if (!decoded)
        return std::nullopt;
    const QByteArray &bytes = *decoded;
    QStringList fields;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = quint8(bytes.at(at));
        if (at + 1 + length > bytes.size())
            return std::nullopt; // a field would run past the end
        // Invalid sequences become U+FFFD.
        fields.append(QString::fromUtf8(bytes.mid(at + 1, length)));
        at += 1 + length;
    }
    return ModuleWiFi{fields.value(0), fields.value(1)};
}

std::optional<DiveVezSession::CubeWiFiState::Value> DiveVezSession::CubeWiFiState::from(qint64 raw)
{
    switch (raw) {
    case notConfigured:
    case connected:
    case notConnected:
    case connecting:
        return Value(raw);
    default:
        return std::nullopt;
    }
}

QString DiveVezSession::CubeWiFiState::label(std::optional<qint64> raw)
{
    if (!raw)
        return QStringLiteral("not read yet");
    switch (*raw) {
    case notConfigured: return QStringLiteral("not configured");
    case connected: return QStringLiteral("connected");
    case notConnected: return QStringLiteral("not connected");
    case connecting: return QStringLiteral("still connecting");
    default: return QStringLiteral("unknown state %1").arg(*raw);
    }
}

bool DiveVezSession::CubeWiFiState::isConnected(std::optional<qint64> raw)
{
    return raw == connected;
}
