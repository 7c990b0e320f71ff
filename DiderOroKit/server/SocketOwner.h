#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

#include <sys/types.h>

// Who opened the far end of a TCP connection made on this machine. Loopback callers are
// admitted only when that is our own user: on a shared machine another account can reach
// 127.0.0.1 as easily as we can.
//
// The kernel's socket tables ("net/tcp" and "net/tcp6" under /proc) list every socket with
// its user. Reading them costs time in proportion to every socket on the machine, including
// the thousands a busy server leaves in TIME_WAIT, so on the real system the kernel is asked
// for the one connection directly (socket diagnostics over netlink) and the tables are read
// only when that cannot be done.
class SocketOwner
{
public:
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };

    // The running system: the kernel first, the tables under /proc when it cannot answer.
    SocketOwner();
    // Only the tables under `procRoot` (a folder with "net/tcp" and "net/tcp6").
    explicit SocketOwner(QString procRoot);

    // The user of the live socket whose own end is `from` and whose other end is `to`;
    // nothing when there is no such socket.
    std::optional<uid_t> uidOf(const Endpoint &from, const Endpoint &to) const;
    // True only when the socket is found and belongs to this process's effective user.
    bool isOurs(const Endpoint &from, const Endpoint &to) const;

private:
    struct KernelAnswer {
        bool asked = false; // false: the kernel could not be asked, read the tables
        std::optional<uid_t> uid;
    };
    static KernelAnswer askKernel(const Endpoint &from, const Endpoint &to);
    std::optional<uid_t> readTables(const Endpoint &from, const Endpoint &to) const;

    QString m_procRoot;
    bool m_askKernel;
};
