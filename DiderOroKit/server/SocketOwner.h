#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

#include <sys/types.h>

// Who opened the far end of a TCP connection made on this machine, read from the kernel's
// socket tables ("net/tcp" and "net/tcp6" under the /proc root). Loopback callers are
// admitted only when that is our own user: on a shared machine another account can reach
// 127.0.0.1 as easily as we can.
class SocketOwner
{
public:
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };

    explicit SocketOwner(QString procRoot = QStringLiteral("/proc"));

    // The user of the live socket whose own end is `from` and whose other end is `to`;
    // nothing when the tables hold no such socket.
    std::optional<uid_t> uidOf(const Endpoint &from, const Endpoint &to) const;
    // True only when the socket is found and belongs to this process's effective user.
    bool isOurs(const Endpoint &from, const Endpoint &to) const;

private:
    QString m_procRoot;
};
