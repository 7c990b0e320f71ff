#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <optional>

// Tells the companion apps on the bar where the data server is: a small JSON datagram to the
// IPv4 broadcast address and straight to the bar, signed with the bar's data key when one is
// usable. Keeps no state between sends.
class MonitorBeacon
{
public:
    static constexpr quint16 port = 5320;
    // Opens every signed message. The companion apps check signatures with the same text, so
    // it must never change on one side only.
    static constexpr char proofTag[] = "quillmor-beacon|";
    static_assert(sizeof(proofTag) - 1 == 16 && proofTag[15] == '|');

    // Where the datagrams go; tests point the broadcast at loopback.
    explicit MonitorBeacon(quint16 destinationPort = port, QHostAddress broadcast = QHostAddress::Broadcast);

    // True when at least one datagram went out whole. `to` counts only as a numeric IPv4
    // address; `key` is the data key in hexadecimal.
    bool send(const QString &base, const std::optional<QString> &to, const std::optional<QString> &key) const;

    static QJsonObject payload(const QString &base, const std::optional<QString> &key, const QDateTime &now);
    // Lowercase hex HMAC-SHA256 of the proof tag, base, "|" and ts; nothing unless the key
    // decodes to exactly 32 bytes.
    static std::optional<QString> signature(const QString &base, qint64 ts, const QString &keyHex);

private:
    quint16 m_port;
    QHostAddress m_broadcast;
};
