#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>

#include <mutex>

// The connection caps of one listener, counted across all of its socket loops: a total, one
// per caller (every loopback caller counts as one), and slots of the total that only a
// reserved caller (the admitted bar) may take. Any thread.
class ConnectionRoom
{
public:
    struct Caps {
        int total = 512;
        int perPeer = 128;
        int reserved = 32;
    };

    explicit ConnectionRoom(Caps caps);

    // Whether a new connection fits: under the total cap, under its peer's cap, and outside
    // the reserved slots unless it comes from a reserved peer.
    static bool hasRoom(const Caps &caps, int open, int fromPeer, bool reservedPeer);
    // One caller, however its address is written (IPv4-mapped or plain); loopback callers
    // share one key.
    static QString peerKey(const QHostAddress &address);
    static bool isLoopback(const QHostAddress &address);

    // Takes a slot for a caller, or says there is none.
    bool take(const QString &peerKey, const QHostAddress &address);
    // Gives back a slot that take() gave.
    void give(const QString &peerKey);

    // Callers that may take the reserved slots (numeric addresses, IPv4 as dotted text).
    void setReservedPeers(QSet<QString> peers);

private:
    const Caps m_caps;
    std::mutex m_lock; // guards the fields below
    int m_open = 0;
    QHash<QString, int> m_perPeer;
    QSet<QString> m_reservedPeers;
};
