#include "server/MonitorBeacon.h"
#include "foundation/KitLogging.h"

#include "foundation/HexDigit.h"
#include "server/NumericAddress.h"
#include "foundation/Timing.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr qsizetype kKeyBytes = 32;

// Two characters a byte from the start; a lone last character is a byte of its own.
std::optional<QByteArray> decodeKey(const QString &hex)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (qsizetype j = i; j < qMin(i + 2, hex.size()); ++j) {
            const int digit = hexDigitValue(hex.at(j).unicode());
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

bool sendWhole(int fd, const QByteArray &bytes, const in_addr &address, quint16 port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = address;
    const ssize_t sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&target), sizeof target);
    return sent == ssize_t(bytes.size());
}
} // namespace

MonitorBeacon::MonitorBeacon(quint16 destinationPort, QHostAddress broadcast)
    : m_port(destinationPort)
    , m_broadcast(std::move(broadcast))
{
}

std::optional<QString> MonitorBeacon::signature(const QString &base, qint64 ts, const QString &keyHex)
{
    const std::optional<QByteArray> key = decodeKey(keyHex);
    if (!key || key->size() != kKeyBytes)
        return std::nullopt;
    const QByteArray message = QByteArray(proofTag) + base.toUtf8() + '|' + QByteArray::number(ts);
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, *key, QCryptographicHash::Sha256).toHex());
}

QJsonObject MonitorBeacon::payload(const QString &base, const std::optional<QString> &key, const QDateTime &now)
{
    QJsonObject object{
        {QStringLiteral("quillmor"), QStringLiteral("monitor")},
        {QStringLiteral("v"), 3},
        {QStringLiteral("base"), base},
        {QStringLiteral("url"), base + QStringLiteral("/monitor")},
    };
    const qint64 ts = now.toSecsSinceEpoch();
    if (key) {
        if (const std::optional<QString> sig = signature(base, ts, *key)) {
            object.insert(QStringLiteral("ts"), ts);
            object.insert(QStringLiteral("sig"), *sig);
        }
    }
    return object;
}

bool MonitorBeacon::send(const QString &base, const std::optional<QString> &to, const std::optional<QString> &key) const
{
    const QByteArray bytes = QJsonDocument(payload(base, key, Timing::now())).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty())
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(lcMonitorBeacon) << "no datagram socket:" << strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    bool broadcastSent = false;
    bool ok = false;
    const quint32 broadcast = m_broadcast.toIPv4Address(&ok);
    if (ok) {
        in_addr address{};
        address.s_addr = htonl(broadcast);
        broadcastSent = sendWhole(fd, bytes, address, m_port);
    }
    bool directSent = false;
    if (to) {
        if (const std::optional<in_addr> address = NumericAddress::ipv4(*to))
            directSent = sendWhole(fd, bytes, *address, m_port);
    }
    ::close(fd);
    return broadcastSent || directSent;
}
